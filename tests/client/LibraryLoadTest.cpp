#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

// The client library is a host's first contact: it must load with every symbol resolved and
// unload again, running its start-up and shut-down routines.
TEST(ClientLibrary, LoadsWithAllSymbolsResolvedAndUnloads) {
  void* handle = dlopen(KRNX_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_EQ(dlclose(handle), 0) << dlerror();
}

// Only the exported interface is visible; the folder libraries' classes stay hidden.
TEST(ClientLibrary, KeepsInternalNamesHidden) {
  void* handle = dlopen(KRNX_CLIENT_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  EXPECT_EQ(dlsym(handle, "_ZN16ClientLogHandler11openLogFileERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE"),
            nullptr);
  dlclose(handle);
}
