// The client's conversion steps: the start clears what the last conversion left, the progress
// step reports to the listeners and sets the cancellation and disk-full flags, and a second
// client is made from a first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClientTestSupport.h"
#include "common/DiskSpaceCheck.h"

namespace ClientConversionSupportTest {

constexpr uint64_t MiB = 1024 * 1024;

class ConversionSteps : public clienttest::ClientTest {
 protected:
  ConversionSteps() {
    const std::string set =
        clustertest::makeMemberFolderSet(dir.str() + "/set/", "77", "4.2.0.901", 1, {{2, "b2.qdt"}}, 3);
    EXPECT_EQ(client_.client().setOfflineData(set.c_str()), 1);
    EXPECT_EQ(client_.client().initialize(), 1) << clienttest::lastError(client_.client());
  }
  ~ConversionSteps() override { setFreeDiskSpaceFunction({}); }

  clienttest::ClientHandle client_;
};

TEST_F(ConversionSteps, ProgressSetsTheFlagsThatTheStartClears) {
  EXPECT_FALSE(client_->isInitialisedOnline()) << "initialised from an offline data set";
  clienttest::Host host(*client_);
  host.answer("onLowDiskSpace", "0");
  setFreeDiskSpaceFunction([](const std::string&) { return int64_t{50 * MiB}; });
  uint64_t count = 0;
  client_->reportConversionProgress(0, 200, count, dir.str());
  EXPECT_EQ(count, 1u);
  EXPECT_TRUE(client_->isConversionAborted());
  EXPECT_TRUE(client_->isConversionDiskFull()) << "50 MiB free of the 100 MiB asked, and the listener said stop";

  client_->startConversion();
  EXPECT_FALSE(client_->isConversionAborted());
  EXPECT_FALSE(client_->isConversionDiskFull());

  // Enough room; the listeners cancel at 50 % (the percentage comes with an empty text, as all
  // progress of a conversion does).
  setFreeDiskSpaceFunction([](const std::string&) { return int64_t{500 * MiB}; });
  host.answer("onProgressText", "0");
  count = 0;
  client_->reportConversionProgress(100, 200, count, dir.str());
  EXPECT_TRUE(client_->isConversionAborted());
  EXPECT_FALSE(client_->isConversionDiskFull());
  // The first listener's "no" ends the round: the function table is not asked.
  const std::vector<std::string> progress = host.heard("onProgressText", false);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back(), "onProgressText 50 ");
  // The refused disk check told the listeners first; then the start.
  EXPECT_EQ(host.heard("onStatusText"),
            (std::vector<std::string>{"onStatusText Download aborted", "onStatusText Conversion started"}));
}

TEST_F(ConversionSteps, ASecondClientHasTheFirstOnesIdentityAndSettings) {
  client_->setLogClassifier("first", "sub");
  client_->session().settings().setMidnightSplittingActive(1);
  KRNXClient* clone = client_->createClientFromInstance();
  ASSERT_NE(clone, nullptr);
  const LogInstance identity = clone->session().logIdentity();
  EXPECT_EQ(identity.getLogInstanceName(), "first");
  EXPECT_EQ(identity.getLogSubName(), "sub");
  EXPECT_EQ(clone->session().settings().isMidnightSplittingActive(), 1);
  EXPECT_EQ(clone->session().initState(), client_->session().initState());
  clone->release();
}

}  // namespace ClientConversionSupportTest
