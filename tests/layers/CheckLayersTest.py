#!/usr/bin/env python3
"""The layer check on small trees: which edges it names, and that a tree in order passes."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")


def run(files):
    """Writes the files into a fresh tree and runs the check on it: (exit code, printed lines)."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True, check=False)
        return done.returncode, done.stdout.splitlines()


IN_ORDER = {
    "platform/foundation/Log.h": "",
    "platform/ui/View.h": '#include "platform/foundation/Log.h"\n',
    "platform/ui/internal/Element.h": '#include "platform/ui/View.h"\n',
    "platform/ui/Runtime.cpp": '#include "platform/ui/internal/Element.h"\n',
    "platform/ui/internal/InputElements.h": '#include "Element.h"\n',
    "platform/ui/Runtime.h": '#include "platform/ui/View.h"\n',
    "platform/ui/WindowHost.h": '#include <memory>\n#include "platform/ui/Runtime.h"\n',
    "platform/ui/Window.h": '#include "WindowHost.h"\n',
    "src/ui/app/FaceplateWindow.h": '#include "platform/ui/WindowHost.h"\n',
    "tests/support/Harness.h": '#include "platform/ui/Runtime.h"\n',
    "src/rig/Rig.h": "#include <vector>\n",
    "src/controller/RigController.cpp": '#include "src/rig/Rig.h"\n#include "platform/ui/View.h"\n',
    "src/ui/kit/Palette.h": '#include "platform/ui/View.h"\n',
    "src/ui/main/ContentView.cpp": '#include "src/ui/kit/Palette.h"\n#include "src/ui/faces/Face.h"\n',
    "src/ui/faces/Face.h": '#include "src/ui/kit/Palette.h"\n',
    "hosts/cli/main.cpp": '#include "Commands.h"\n#include "src/rig/Rig.h"\n',
    "hosts/cli/Commands.h": "",
    "src/audiounit/CMakeLists.txt": "k72_folder_library(k72_audiounit DEPS k72_rig PkgConfig::SNDFILE)\n",
    "src/rig/CMakeLists.txt": "k72_folder_library(k72_rig DEPS nlohmann_json::nlohmann_json)\n",
    "src/tape/CMakeLists.txt": "k72_folder_library(k72_tape DEPS k72_audiounit)\n",
    "hosts/cli/CMakeLists.txt": "add_executable(k72_cli main.cpp)\ntarget_link_libraries(k72_cli PRIVATE k72_tape)\n",
}


class CheckLayers(unittest.TestCase):
    def test_a_tree_in_order_passes(self):
        code, lines = run(IN_ORDER)
        self.assertEqual(code, 0, lines)

    def test_each_edge_against_the_order_is_named(self):
        files = dict(IN_ORDER)
        files.update({
            "platform/foundation/Text.cpp": '#include "src/rig/Rig.h"\n',
            "src/manual/ManualSheet.h": '#include "src/ui/kit/Palette.h"\n',
            "src/ui/faces/Face.h": '#include "src/ui/main/ContentView.h"\n',
            "src/ui/main/ContentView.h": "",
            "src/rig/Odd.cpp": '#include "src/unlisted/Thing.h"\n',
            # a link split over lines, behind a comment that names a library
            "src/audiounit/CMakeLists.txt": "# links k72_controller\nk72_folder_library(k72_audiounit DEPS k72_rig\n  k72_tape)\n",
        })
        code, lines = run(files)
        self.assertEqual(code, 1)
        expected = [
            "platform/foundation/Text.cpp:1: includes src/rig/Rig.h: platform/foundation may not use src/rig, which is above it",
            "src/manual/ManualSheet.h:1: includes src/ui/kit/Palette.h: src/manual may not use src/ui/kit, which is above it",
            "src/rig/Odd.cpp:1: src/unlisted/Thing.h is in no folder of the layer table",
            "src/audiounit/CMakeLists.txt:2: links src/tape: src/audiounit may not use src/tape, which is above it",
        ]
        for line in expected:
            self.assertIn(line, lines)
        cycle = [line for line in lines if line.startswith("cycle between src/ui/faces, src/ui/main")]
        self.assertEqual(len(cycle), 1, lines)
        self.assertEqual(len(lines), len(expected) + 2, lines)  # the cycle and the closing line

    def test_private_headers_stay_in_their_folder(self):
        # (including file, its text, the line the check names or None when the include is allowed)
        cases = [
            ("src/ui/kit/Knob.cpp", '#include "platform/ui/internal/Element.h"\n',
             "src/ui/kit/Knob.cpp:1: includes platform/ui/internal/Element.h: a private header of platform/ui"),
            ("src/ui/app/Root.h", '#include <vector>\n#include "platform/ui/internal/InputElements.h"\n',
             "src/ui/app/Root.h:2: includes platform/ui/internal/InputElements.h: a private header of platform/ui"),
            ("hosts/lv2/Ui.cpp", '#include "platform/ui/internal/Element.h"\n',
             "hosts/lv2/Ui.cpp:1: includes platform/ui/internal/Element.h: a private header of platform/ui"),
            # the folder itself, also through a relative path
            ("platform/ui/Gesture.cpp", '#include "platform/ui/internal/InputElements.h"\n', None),
            ("platform/ui/Stacks.cpp", '#include "internal/Element.h"\n', None),
            # the runtime's own header: for the runtime, the app's window and the hosts, not for screens
            ("src/ui/main/Panel.cpp", '#include "platform/ui/Runtime.h"\n',
             "src/ui/main/Panel.cpp:1: includes platform/ui/Runtime.h: a private header of platform/ui, src/ui/app, "
             "hosts"),
            ("src/ui/app/Window.h", '#include "platform/ui/Runtime.h"\n', None),
            ("hosts/cli/Play.cpp", '#include "platform/ui/Runtime.h"\n', None),
            # written with angle brackets, it is the same header
            ("src/ui/main/Panel.cpp", "#include <platform/ui/Runtime.h>\n",
             "src/ui/main/Panel.cpp:1: includes platform/ui/Runtime.h: a private header of platform/ui, src/ui/app, "
             "hosts"),
            ("src/ui/kit/Knob.cpp", "#include <platform/ui/internal/Element.h>\n",
             "src/ui/kit/Knob.cpp:1: includes platform/ui/internal/Element.h: a private header of platform/ui"),
            # a public header that includes the runtime hands it on, however many headers stand between
            ("src/ui/main/Panel.cpp", '#include "platform/ui/WindowHost.h"\n',
             "src/ui/main/Panel.cpp:1: includes platform/ui/WindowHost.h, which includes platform/ui/Runtime.h: "
             "a private header of platform/ui, src/ui/app, hosts"),
            ("src/ui/faces/Dial.h", '#include <platform/ui/Window.h>\n',
             "src/ui/faces/Dial.h:1: includes platform/ui/Window.h, which includes platform/ui/WindowHost.h, "
             "which includes platform/ui/Runtime.h: a private header of platform/ui, src/ui/app, hosts"),
            ("src/ui/app/Root.cpp", '#include "platform/ui/Window.h"\n', None),
            ("hosts/lv2/Ui.cpp", '#include "src/ui/app/FaceplateWindow.h"\n', None),
            # a folder merely named alike is not the private one
            ("platform/ui/internalish/Thing.h", '#include "platform/ui/View.h"\n', None),
            ("src/ui/kit/Thing.cpp", '#include "platform/ui/internalish/Thing.h"\n', None),
        ]
        # a screen that takes the test harness: test code is no layer, and the harness brings in the runtime
        harness = ("src/ui/main/Panel.cpp", '#include "tests/support/Harness.h"\n')
        files = dict(IN_ORDER)
        files[harness[0]] = harness[1]
        code, lines = run(files)
        self.assertEqual(code, 1, lines)
        self.assertEqual(lines, [
            "src/ui/main/Panel.cpp:1: tests/support/Harness.h is in no folder of the layer table",
            "src/ui/main/Panel.cpp:1: includes tests/support/Harness.h, which includes platform/ui/Runtime.h: "
            "a private header of platform/ui, src/ui/app, hosts",
            "check-layers: 2 edge(s) against the layer table",
        ])
        for path, text, named in cases:
            with self.subTest(path=path):
                files = dict(IN_ORDER)
                files[path] = text
                code, lines = run(files)
                if named is None:
                    self.assertEqual(code, 0, lines)
                else:
                    self.assertEqual(code, 1, lines)
                    self.assertEqual(lines, [named, "check-layers: 1 edge(s) against the layer table"])


if __name__ == "__main__":
    unittest.main()
