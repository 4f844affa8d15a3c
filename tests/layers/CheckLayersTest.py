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
            with open(full, "wb") as f:
                f.write(text if isinstance(text, bytes) else text.encode("utf-8"))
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
    "src/rig/CMakeLists.txt": "k72_folder_library(k72_rig DEPS nlohmann_json::nlohmann_json)\n"
                              "target_link_libraries(k72_rig PRIVATE k72_buildinfo)\n",
    "src/tape/CMakeLists.txt": "k72_folder_library(k72_tape DEPS k72_audiounit)\n",
    "hosts/cli/CMakeLists.txt": "add_executable(k72_cli main.cpp)\ntarget_link_libraries(k72_cli PRIVATE k72_tape)\n",
    "src/ui/CMakeLists.txt": "k72_folder_library(k72_ui DEPS k72_tape)\n",
    "tests/support/CMakeLists.txt": "k72_library(k72_uiharness SOURCES Harness.cpp DEPS k72_ui)\n"
                                    "k72_library(k72_kitgallery SOURCES KitGallery.cpp DEPS k72_ui)\n",
    "tests/ui/CMakeLists.txt": "k72_folder_test(k72_test_ui DEPS k72_uiharness k72_kitgallery)\n",
    "bench/CMakeLists.txt": "add_library(k72_benchrigs STATIC Rigs.cpp)\ntarget_link_libraries(k72_benchrigs k72_ui)\n",
    # the root's list and the helpers it includes, with a variable every folder sees
    "CMakeLists.txt": "include(cmake/Modules.cmake)\nset(K72_PLAIN_DEPS Threads::Threads)\n"
                      "add_subdirectory(src/rig)\n",
    "cmake/Modules.cmake": "function(k72_library name)\n  add_library(${name} STATIC ${ARG_SOURCES})\n"
                           "  target_link_libraries(${name} PUBLIC ${ARG_DEPS})\nendfunction()\n",
    # the build's own target, which any folder may use
    "cmake/BuildInfo.cmake": "add_library(k72_buildinfo INTERFACE)\n",
    # a test that builds a source of what ships into itself
    "tests/player/CMakeLists.txt":
        'k72_test(k72_test_player SOURCES PlayTest.cpp "${PROJECT_SOURCE_DIR}/hosts/cli/main.cpp" DEPS k72_tape)\n',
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
    def assert_cases(self, cases):
        """Each case (path, text, line): the tree in order with `path` holding `text` passes when `line` is None,
        else the check names that one line and fails."""
        for path, text, line in cases:
            with self.subTest(path=path, text=text):
                code, lines = named(IN_ORDER, path, text)
                if line is None:
                    self.assertEqual(code, 0, lines)
                else:
                    self.assertEqual(code, 1, lines)
                    self.assertEqual(lines, [line, FAULT])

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
        self.assert_cases(cases)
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
        self.assert_cases(cases)

    def test_links_are_read_wherever_written_and_through_variables(self):
        test_code = "what ships links no test or bench code"
        cases = [
            # the root's own list and the helpers under cmake/ link what ships as much as the folders' lists
            ("CMakeLists.txt", IN_ORDER["CMakeLists.txt"] + "target_link_libraries(k72_rig PRIVATE k72_tape)\n",
             "CMakeLists.txt:4: links src/tape: src/rig may not use src/tape, which is above it"),
            ("cmake/Extra.cmake", "target_link_libraries(k72_ui PRIVATE\n  k72_uiharness)\n",
             f"cmake/Extra.cmake:1: links k72_uiharness of tests/support: {test_code}"),
            # a list of libraries held in a variable, set in the same list or in the root's, and grown with list()
            ("src/tape/CMakeLists.txt",
             "set(TAPE_DEPS k72_audiounit k72_ui)\nk72_folder_library(k72_tape DEPS ${TAPE_DEPS})\n",
             "src/tape/CMakeLists.txt:2: links src/ui: src/tape may not use src/ui, which is above it"),
            ("src/tape/CMakeLists.txt",
             "set(ALL ${LOWER} k72_benchrigs)\nset(LOWER k72_audiounit)\nk72_folder_library(k72_tape DEPS ${ALL})\n",
             f"src/tape/CMakeLists.txt:3: links k72_benchrigs of bench: {test_code}"),
            ("src/tape/CMakeLists.txt",
             "set(TAPE_DEPS k72_audiounit)\nlist(APPEND TAPE_DEPS k72_kitgallery)\n"
             "k72_folder_library(k72_tape DEPS ${TAPE_DEPS})\n",
             f"src/tape/CMakeLists.txt:3: links k72_kitgallery of tests/support: {test_code}"),
            ("CMakeLists.txt", IN_ORDER["CMakeLists.txt"] + "set(K72_HARNESS k72_uiharness)\n",
             None),
        ]
        self.assert_cases(cases)
        # a variable the root's list sets reaches every folder
        files = dict(IN_ORDER)
        files["CMakeLists.txt"] = IN_ORDER["CMakeLists.txt"] + 'set(K72_HARNESS "k72_uiharness")\n'
        code, lines = named(files, "src/ui/CMakeLists.txt",
                            "k72_folder_library(k72_ui DEPS k72_tape ${K72_HARNESS})\n")
        self.assertEqual(lines, [f"src/ui/CMakeLists.txt:1: links k72_uiharness of tests/support: {test_code}", FAULT])

    def test_what_ships_builds_no_source_of_the_tests_or_benchmarks(self):
        why = "what ships builds no test or bench code"
        cases = [
            ("hosts/cli/CMakeLists.txt", IN_ORDER["hosts/cli/CMakeLists.txt"]
             + 'target_sources(k72_cli PRIVATE "${PROJECT_SOURCE_DIR}/tests/support/Harness.cpp")\n',
             f"hosts/cli/CMakeLists.txt:3: takes tests/support/Harness.cpp into k72_cli: {why}"),
            ("hosts/cli/CMakeLists.txt", "add_executable(k72_cli main.cpp ../../bench/Rigs.cpp)\n"
             "target_link_libraries(k72_cli PRIVATE k72_tape)\n",
             f"hosts/cli/CMakeLists.txt:1: takes bench/Rigs.cpp into k72_cli: {why}"),
            ("src/ui/CMakeLists.txt", "k72_folder_library(k72_ui DEPS k72_tape)\n"
             "set(EXTRA ${CMAKE_CURRENT_SOURCE_DIR}/../../tests/support/KitGallery.cpp)\n"
             "target_sources(k72_ui PRIVATE ${EXTRA})\n",
             f"src/ui/CMakeLists.txt:3: takes tests/support/KitGallery.cpp into k72_ui: {why}"),
            ("src/tape/CMakeLists.txt", "k72_folder_library(k72_tape DEPS k72_audiounit)\n"
             'k72_library(k72_tapeextra SOURCES "${PROJECT_SOURCE_DIR}/tests/tape/Fixture.cpp" DEPS k72_tape)\n',
             f"src/tape/CMakeLists.txt:2: takes tests/tape/Fixture.cpp into k72_tapeextra: {why}"),
            # written in the root's list, it is the same
            ("CMakeLists.txt", IN_ORDER["CMakeLists.txt"] + "target_sources(k72_rig PRIVATE tests/rig/Fake.cpp)\n",
             f"CMakeLists.txt:4: takes tests/rig/Fake.cpp into k72_rig: {why}"),
            # sources of what ships taken into a test, and the folder's own sources, are in order
            ("tests/ui/CMakeLists.txt", IN_ORDER["tests/ui/CMakeLists.txt"]
             + 'target_sources(k72_test_ui PRIVATE "${PROJECT_SOURCE_DIR}/hosts/cli/main.cpp" Extra.cpp)\n', None),
            ("hosts/cli/CMakeLists.txt", IN_ORDER["hosts/cli/CMakeLists.txt"]
             + "target_sources(k72_cli PRIVATE Commands.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests.cpp)\n", None),
        ]
        self.assert_cases(cases)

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
        self.assert_cases(cases)

    def test_each_line_over_the_column_limit_is_named(self):
        files = dict(IN_ORDER)
        files.update({
            "src/rig/Rig.h": "#include <vector>\n" + "x" * 121 + "\n",
            "hosts/cli/CMakeLists.txt": IN_ORDER["hosts/cli/CMakeLists.txt"] + "# " + "·" * 119 + "\n",
            "platform/ui/View.h": '#include "platform/foundation/Log.h"\n\n' + "y" * 120 + "\n" + "z" * 166,
            # the tests, the benchmarks, the root's list and its helpers are held to it too
            "tests/ui/Long.cpp": "w" * 200 + "\n",
            "bench/peers": "#!/bin/sh\n" + "v" * 121 + "\n",
            "CMakeLists.txt": IN_ORDER["CMakeLists.txt"] + "# " + "r" * 130 + "\n",
            "cmake/Modules.cmake": IN_ORDER["cmake/Modules.cmake"] + "# " + "c" * 119 + "\n",
            # one byte that is not UTF-8 does not hide a file from the check: it takes one column
            "src/rig/Latin.h": b"// caf\xe9 " + b"l" * 113 + b"\n// caf\xe9 " + b"l" * 112 + b"\n",
            # nor does a byte out of place in a text file of another kind
            "tests/player/play.sh": b"echo \xff" + b"s" * 120 + b"\n",
        })
        code, lines = run(files)
        self.assertEqual(code, 1, lines)
        self.assertEqual(sorted(lines), sorted([
            "src/rig/Rig.h:2: 121 columns, over the limit of 120",
            "hosts/cli/CMakeLists.txt:3: 121 columns, over the limit of 120",
            "platform/ui/View.h:4: 166 columns, over the limit of 120",
            "tests/ui/Long.cpp:1: 200 columns, over the limit of 120",
            "bench/peers:2: 121 columns, over the limit of 120",
            "CMakeLists.txt:4: 132 columns, over the limit of 120",
            "cmake/Modules.cmake:5: 121 columns, over the limit of 120",
            "src/rig/Latin.h:1: 121 columns, over the limit of 120",
            "tests/player/play.sh:1: 126 columns, over the limit of 120",
            "check-layers: 9 line(s) over 120 columns",
        ]))


if __name__ == "__main__":
    unittest.main()
