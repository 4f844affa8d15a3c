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
    "src/dsp/RigParams.h": '#include "src/rig/Rig.h"\n',
    "src/dsp/Chorus.h": "",
    "src/dsp/ChainKernel.h": '#include "src/dsp/Chorus.h"\n#include "src/dsp/RigParams.h"\n',
    "src/audiounit/RenderState.h": '#include "src/dsp/ChainKernel.h"\n',
    "src/audiounit/MeterBank.h": "",
    "src/controller/Engine.h": '#include "src/audiounit/MeterBank.h"\n',
    "src/ui/kit/Meter.cpp": '#include "src/controller/Engine.h"\n#include "src/dsp/RigParams.h"\n',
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
    "src/ui/CMakeLists.txt": "k72_folder_library(k72_ui DEPS k72_tape)\n",
    "tests/support/CMakeLists.txt": "k72_library(k72_uiharness SOURCES Harness.cpp DEPS k72_ui)\n"
                                    "k72_library(k72_kitgallery SOURCES KitGallery.cpp DEPS k72_ui)\n",
    "tests/ui/CMakeLists.txt": "k72_folder_test(k72_test_ui DEPS k72_uiharness k72_kitgallery)\n",
    "bench/CMakeLists.txt": "add_library(k72_benchrigs STATIC Rigs.cpp)\ntarget_link_libraries(k72_benchrigs k72_ui)\n",
    # a line of exactly the column limit, two of its columns written in two bytes each
    "src/ui/kit/Wide.h": "// " + "·" * 2 + "x" * 115 + "\n",
}

FAULT = "check-layers: 1 edge(s) against the layer table"


def named(files, path, text):
    """The lines the check prints for the tree in order with `path` holding `text`."""
    tree = dict(files)
    tree[path] = text
    return run(tree)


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
            "src/audiounit/CMakeLists.txt":
                "# links k72_controller\nk72_folder_library(k72_audiounit DEPS k72_rig\n  k72_tape)\n",
        })
        code, lines = run(files)
        self.assertEqual(code, 1)
        expected = [
            "platform/foundation/Text.cpp:1: includes src/rig/Rig.h: platform/foundation may not use src/rig, "
            "which is above it",
            "src/manual/ManualSheet.h:1: includes src/ui/kit/Palette.h: src/manual may not use src/ui/kit, "
            "which is above it",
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

    def test_include_paths_are_read_as_the_compiler_reaches_them(self):
        # (including file, its text, the line the check names): dots, parent steps and a path beside the file
        # all reach the one header, and the check names it by its own path
        runtime = "a private header of platform/ui, src/ui/app, hosts"
        cases = [
            ("src/ui/main/Panel.cpp", '#include "platform/ui/./Runtime.h"\n',
             f"src/ui/main/Panel.cpp:1: includes platform/ui/Runtime.h: {runtime}"),
            ("src/ui/main/Panel.cpp", '#include "src/ui/../../platform/ui/Runtime.h"\n',
             f"src/ui/main/Panel.cpp:1: includes platform/ui/Runtime.h: {runtime}"),
            ("src/ui/main/Panel.cpp", "#include <./platform//ui/Runtime.h>\n",
             f"src/ui/main/Panel.cpp:1: includes platform/ui/Runtime.h: {runtime}"),
            ("src/ui/main/Panel.cpp", '#include "../../../platform/ui/Runtime.h"\n',
             f"src/ui/main/Panel.cpp:1: includes platform/ui/Runtime.h: {runtime}"),
            ("src/ui/kit/Knob.cpp", '#include "platform/ui/internal/../internal/Element.h"\n',
             "src/ui/kit/Knob.cpp:1: includes platform/ui/internal/Element.h: a private header of platform/ui"),
            ("platform/foundation/Text.cpp", '#include "../../src/rig/Rig.h"\n',
             "platform/foundation/Text.cpp:1: includes src/rig/Rig.h: platform/foundation may not use src/rig, "
             "which is above it"),
            ("src/rig/Odd.cpp", '#include "src/rig/../dsp/RigParams.h"\n',
             "src/rig/Odd.cpp:1: includes src/dsp/RigParams.h: src/rig may not use src/dsp, which is above it"),
        ]
        for path, text, line in cases:
            with self.subTest(text=text):
                code, lines = named(IN_ORDER, path, text)
                self.assertEqual(code, 1, lines)
                self.assertEqual(lines, [line, FAULT])
        # a path beside the file comes before the same path from the root, as the compiler takes it
        files = dict(IN_ORDER)
        files["src/ui/main/platform/ui/Runtime.h"] = ""
        code, lines = named(files, "src/ui/main/Panel.cpp", '#include "platform/ui/Runtime.h"\n')
        self.assertEqual(code, 0, lines)

    def test_every_header_is_read_whatever_its_ending(self):
        runtime = "a private header of platform/ui, src/ui/app, hosts"
        for ending in (".inl", ".hh", ".ipp", ".hpp", ".hxx", ".cc", ".cxx"):
            with self.subTest(ending=ending):
                code, lines = named(IN_ORDER, "src/ui/main/Panel" + ending, '#include "platform/ui/Runtime.h"\n')
                self.assertEqual(lines, [f"src/ui/main/Panel{ending}:1: includes platform/ui/Runtime.h: {runtime}",
                                         FAULT])
        # a file of ours with a name no list holds is read once something includes it, and hands on what it has
        files = dict(IN_ORDER)
        files["src/ui/main/Table.def"] = '#include "platform/ui/Runtime.h"\n'
        code, lines = named(files, "src/ui/main/Panel.cpp", '#include "Table.def"\n')
        self.assertEqual(code, 1, lines)
        self.assertEqual(lines, [
            f"src/ui/main/Panel.cpp:1: includes src/ui/main/Table.def, which includes platform/ui/Runtime.h: {runtime}",
            f"src/ui/main/Table.def:1: includes platform/ui/Runtime.h: {runtime}",
            "check-layers: 2 edge(s) against the layer table",
        ])

    def test_what_ships_links_no_test_or_bench_library(self):
        cases = [
            ("src/ui/CMakeLists.txt", "k72_folder_library(k72_ui DEPS k72_tape k72_uiharness)\n",
             "src/ui/CMakeLists.txt:1: links k72_uiharness of tests/support: what ships links no test or bench code"),
            ("hosts/cli/CMakeLists.txt",
             "add_executable(k72_cli main.cpp)\ntarget_link_libraries(k72_cli PRIVATE k72_tape\n  k72_kitgallery)\n",
             "hosts/cli/CMakeLists.txt:2: links k72_kitgallery of tests/support: what ships links no test or bench "
             "code"),
            ("src/tape/CMakeLists.txt", "k72_folder_library(k72_tape DEPS k72_audiounit k72_benchrigs)\n",
             "src/tape/CMakeLists.txt:1: links k72_benchrigs of bench: what ships links no test or bench code"),
            ("platform/ui/CMakeLists.txt", "k72_library(k72_uiplatform SOURCES View.cpp DEPS k72_test_ui)\n",
             "platform/ui/CMakeLists.txt:1: links k72_test_ui of tests/ui: what ships links no test or bench code"),
        ]
        for path, text, line in cases:
            with self.subTest(path=path):
                code, lines = named(IN_ORDER, path, text)
                self.assertEqual(code, 1, lines)
                self.assertEqual(lines, [line, FAULT])

    def test_screens_stay_off_the_chains_kernels_and_the_render_state(self):
        why = "screens stay off the chain's kernels and the render state"
        cases = [
            ("src/ui/main/Scope.cpp", '#include "src/dsp/ChainKernel.h"\n',
             f"src/ui/main/Scope.cpp:1: includes src/dsp/ChainKernel.h: {why}"),
            ("src/ui/faces/Dial.h", "#include <src/audiounit/RenderState.h>\n",
             f"src/ui/faces/Dial.h:1: includes src/audiounit/RenderState.h: {why}"),
            ("src/ui/kit/Knob.cpp", '#include "src/dsp/Chorus.h"\n',
             f"src/ui/kit/Knob.cpp:1: includes src/dsp/Chorus.h: {why}"),
            ("src/ui/app/Root.cpp", '#include "src/ui/../dsp/./ChainKernel.h"\n',
             f"src/ui/app/Root.cpp:1: includes src/dsp/ChainKernel.h: {why}"),
            # a header below the screens that includes one hands it on
            ("src/controller/Engine.h", '#include "src/audiounit/RenderState.h"\n',
             f"src/ui/kit/Meter.cpp:1: includes src/controller/Engine.h, which includes src/audiounit/RenderState.h: "
             f"{why}"),
            # the layers below may have them, and the screens the parameter block
            ("src/controller/Backend.cpp", '#include "src/audiounit/RenderState.h"\n', None),
            ("hosts/lv2/Entry.cpp", '#include "src/dsp/ChainKernel.h"\n', None),
            ("src/ui/main/Scope.cpp", '#include "src/dsp/RigParams.h"\n', None),
        ]
        for path, text, line in cases:
            with self.subTest(path=path, text=text):
                code, lines = named(IN_ORDER, path, text)
                if line is None:
                    self.assertEqual(code, 0, lines)
                else:
                    self.assertEqual(code, 1, lines)
                    self.assertEqual(lines, [line, FAULT])

    def test_each_line_over_the_column_limit_is_named(self):
        files = dict(IN_ORDER)
        files.update({
            "src/rig/Rig.h": "#include <vector>\n" + "x" * 121 + "\n",
            "hosts/cli/CMakeLists.txt": IN_ORDER["hosts/cli/CMakeLists.txt"] + "# " + "·" * 119 + "\n",
            "platform/ui/View.h": '#include "platform/foundation/Log.h"\n\n' + "y" * 120 + "\n" + "z" * 166,
            "tests/ui/Long.cpp": "w" * 200 + "\n",  # the tests are not held to it
        })
        code, lines = run(files)
        self.assertEqual(code, 1, lines)
        self.assertEqual(sorted(lines), sorted([
            "src/rig/Rig.h:2: 121 columns, over the limit of 120",
            "hosts/cli/CMakeLists.txt:3: 121 columns, over the limit of 120",
            "platform/ui/View.h:4: 166 columns, over the limit of 120",
            "check-layers: 3 line(s) over 120 columns",
        ]))


if __name__ == "__main__":
    unittest.main()
