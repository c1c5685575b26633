#!/usr/bin/python3
"""The layer check on small source trees made here: the order comes from the build lists, a
sub-folder with a build list of its own is a layer of its own, and the exception table is kept
true."""

import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_layer_order  # noqa: E402

# Build lists of a small tree: low, then mid/base (a sub-folder below its parent), then mid,
# which adds its part mid/late after its own library; top last.
TREE = {
    "src/CMakeLists.txt": "# layers\nadd_subdirectory(low)\nadd_subdirectory(mid/base)\n"
                          "add_subdirectory(mid)\nadd_subdirectory(top)\n",
    "src/low/CMakeLists.txt": "krnx_add_folder_library(krnx_low SOURCES Low.cpp)\n",
    "src/mid/base/CMakeLists.txt": "krnx_add_folder_library(krnx_mid_base\n  SOURCES Base.cpp\n  LIBS krnx_low)\n",
    "src/mid/CMakeLists.txt": "krnx_add_folder_library(krnx_mid SOURCES parts/Mid.cpp)\n"
                              "add_subdirectory(late)  # after mid's own library\n",
    "src/mid/late/CMakeLists.txt": "add_library(krnx_mid_late STATIC Late.cpp)\n",
    "src/top/CMakeLists.txt": "krnx_add_folder_library(krnx_top SOURCES Top.cpp)\n",
    "src/low/Low.cpp": '#include "low/Low.h"\n#include <vector>\n#include "KRNXClientLib/KRNXRecords.h"\n',
    "src/mid/base/Base.cpp": '#include "low/Low.h"\n',
    "src/mid/parts/Mid.cpp": '#include "mid/base/Base.h"\n#include "mid/parts/Mid.h"\n',
    "src/mid/late/Late.cpp": '#include "mid/parts/Mid.h"\n',
    "src/top/Top.cpp": '#include "mid/late/Late.h"\n#include "generated/Scanner.h"\n',
}


def problems_of(changes, exceptions=()):
    with tempfile.TemporaryDirectory() as root:
        for path, text in {**TREE, **changes}.items():
            if text is None:
                continue
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        return check_layer_order.check(root, list(exceptions))


class LayerOrder(unittest.TestCase):
    def test_order_is_that_of_the_build_lists(self):
        order, problems = problems_of({})
        self.assertEqual(order, ["low", "mid/base", "mid", "mid/late", "top"])
        self.assertEqual(problems, [])

    def test_an_include_from_a_later_library_is_reported(self):
        cases = [
            # (label, changed file and text, the report expected)
            ("a sub-folder library below its parent folder's",
             {"src/mid/base/Base.cpp": '#include "low/Low.h"\n#include "mid/parts/Mid.h"\n'},
             ["src/mid/base/Base.cpp:2: includes mid/parts/Mid.h of mid, which src/CMakeLists.txt adds after "
              "mid/base"]),
            ("a folder's library below the part its build list adds after it",
             {"src/mid/parts/Mid.cpp": '#include "mid/late/Late.h"\n'},
             ["src/mid/parts/Mid.cpp:1: includes mid/late/Late.h of mid/late, which src/CMakeLists.txt adds "
              "after mid"]),
            ("a header of the lowest layer",
             {"src/low/Low.h": '#pragma once\n  #  include "top/Top.h"\n'},
             ["src/low/Low.h:2: includes top/Top.h of top, which src/CMakeLists.txt adds after low"]),
            ("a build list nobody adds",
             {"src/low/extra/CMakeLists.txt": "krnx_add_folder_library(krnx_extra SOURCES E.cpp)\n"},
             ["src/low/extra/CMakeLists.txt: defines no library that src/CMakeLists.txt reaches"]),
            ("a folder added without a build list",
             {"src/CMakeLists.txt": TREE["src/CMakeLists.txt"] + "add_subdirectory(missing)\n"},
             ["src/CMakeLists.txt: adds missing, which has no CMakeLists.txt"]),
        ]
        for label, changes, expected in cases:
            with self.subTest(label):
                self.assertEqual(problems_of(changes)[1], expected)

    def test_a_new_folder_takes_its_place_from_the_build_list(self):
        # A folder added between low and mid/base may include low, not mid/base.
        changes = {
            "src/CMakeLists.txt": TREE["src/CMakeLists.txt"].replace(
                "add_subdirectory(mid/base)", "add_subdirectory(low/extra)\nadd_subdirectory(mid/base)"),
            "src/low/extra/CMakeLists.txt": "krnx_add_folder_library(krnx_extra SOURCES E.cpp)\n",
            "src/low/extra/E.cpp": '#include "low/Low.h"\n#include "mid/base/Base.h"\n',
        }
        order, problems = problems_of(changes)
        self.assertEqual(order, ["low", "low/extra", "mid/base", "mid", "mid/late", "top"])
        self.assertEqual(problems, ["src/low/extra/E.cpp:2: includes mid/base/Base.h of mid/base, which "
                                    "src/CMakeLists.txt adds after low/extra"])

    def test_the_exception_table_is_kept_true(self):
        changes = {"src/low/Low.cpp": '#include "mid/parts/MidIds.h"\n'}
        allowed = ("low", "mid/parts/MidIds.h", "enumeration only")
        self.assertEqual(problems_of(changes, [allowed])[1], [])
        stale = ("low", "top/Gone.h", "no longer included")
        self.assertEqual(problems_of(changes, [allowed, stale])[1],
                         ["exception (low, top/Gone.h) is needed no longer: take it out of the table"])

    def test_the_project_itself_keeps_its_layers(self):
        root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..")
        order, problems = check_layer_order.check(os.path.abspath(root))
        self.assertEqual(problems, [])
        # The device layers as README's Layout names them: the low device library below
        # communication, the device library above it.
        self.assertLess(order.index("device/base"), order.index("communication"))
        self.assertLess(order.index("communication"), order.index("device"))


if __name__ == "__main__":
    unittest.main()
