# Build time: precompiled third-party headers and unity batches, applied to every target of the
# tree from here (the folders' own files stay as they are, and a folder that moves keeps them).
#
# Precompiled headers: one header set per kind of target, precompiled once by a small donor
# target and reused by the others (a precompiled header is only valid for the flags it was made
# with, so static libraries, test programs and benchmarks each have their own). Only the standard
# library and third-party headers go in; our own headers change too often to be worth it.
# With ccache, let it cache such builds: CCACHE_SLOPPINESS=pch_defines,time_macros.
#
# Unity batches: a target's sources compiled a few at a time as one translation unit, which
# parses the shared headers and instantiates the shared templates once per batch. A file whose
# file-local names clash with another file's in its batch is compiled on its own: its name goes
# in ZR_UNITY_SKIP below (file names, not paths, so the list holds when a folder moves).
# Off by default: on two cores a full build with them took as much compiler time as without (the
# time goes to code generation) and twice the system time of loading them.
option(ZR_PRECOMPILED_HEADERS "Precompile the heavy third-party headers" OFF)
# With the headers precompiled, GCC 12 reports a false -Warray-bounds inside libstdc++'s
# std::string in this file, which -Werror turns into a failure: it parses its headers itself.
set(ZR_PCH_SKIP NameSanitizerTest.cpp)
# Off for developers (an edit recompiles its whole batch); CI turns it on.
option(ZR_UNITY_BUILD "Compile each target's sources in batches" OFF)
# 0: a target's sources in one batch. Against batches of eight, a third less compiler time for a
# library of thirty sources (each header parsed and each shared template compiled once per target);
# on two cores the larger units leave no core idle, there being more targets than cores.
set(ZR_UNITY_BATCH_SIZE 0 CACHE STRING "Sources per unity batch (0: all of a target's)")
set(ZR_UNITY_SKIP
  # File-local helpers or aliases of the same name (solid, Kind, readFile).
  Heal.cpp Heal+Basis.cpp Heal+Map.cpp Heal+Fill.cpp UserDefaults.cpp
  LookCubeReaderTest.cpp CubeReadingMemoryTest.cpp
  # (fixedOrRecipe, kLargestValue of another type, extensionOf)
  Volume.cpp LookCubeReader.cpp InPlaceSaving.cpp
  # Their own makeEngine; test:: helpers that a neighbour's zr::engine::test would hide.
  ImageOpsGeneralTest.cpp SelfTestRouteTest.cpp ExportWriteTest.cpp ThumbnailTest.cpp
  # The views' drawing measures (cornerRadius, padding, gap) and file-local helpers.
  ScrollWheelClock.cpp ZRBadge.cpp ZRCard.cpp ZRChoice.cpp ZRChoiceSegment.cpp ZRKeyHint.cpp ZRSegmented.cpp
  ZRSegmentedButton.cpp ZRSlider.cpp ZRToggleRow.cpp PresetGalleryHeader.cpp PresetGalleryList.cpp
  PresetGalleryRow.cpp PresetPickerCard.cpp ChoiceTest.cpp SwitchTest.cpp
  # (Kind of two enums, fitZoom)
  DecisionMapTest.cpp CanvasOverlayScreenshotTest.cpp
  # (hostName, padding, line, Kind, symbolSide, spacing, titleFont)
  PresetSheetsHost.cpp SymbolTextButton.cpp ExportOptionsCard.cpp ConfirmationsTest.cpp
  NoticeToast.cpp SymbolButton.cpp SyncCheckRow.cpp
  )
# Targets whose files mostly share file-local names (the settings' Json aliases of two kinds,
# the kernels' grey and withAlphaLane helpers) are compiled file by file.
# Most of the image loading tests call test:: helpers that a neighbour's zr::engine::test hides.
# The canvas's sources meet oneTBB's headers after Qt's "emit" keyword.
set(ZR_UNITY_SKIP_TARGETS zr_settings zr_kernels zr_image_loading_tests zr_ui_canvas)

set(ZR_PCH_STANDARD_HEADERS
  <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring> <filesystem> <functional>
  <limits> <map> <memory> <mutex> <optional> <set> <stdexcept> <string> <string_view> <tuple>
  <unordered_map> <utility> <variant> <vector>)

set(ZR_PCH_DONOR_SOURCE ${CMAKE_CURRENT_LIST_DIR}/PrecompiledHeaderDonor.cpp)

# The donors: static libraries (and the test helpers built as static libraries), test programs,
# benchmarks.
function(zr_add_precompiled_header_donors)
  if(NOT ZR_PRECOMPILED_HEADERS)
    return()
  endif()
  add_library(zr_pch_library STATIC ${ZR_PCH_DONOR_SOURCE})
  target_link_libraries(zr_pch_library PRIVATE nlohmann_json::nlohmann_json)
  target_precompile_headers(zr_pch_library PRIVATE
    ${ZR_PCH_STANDARD_HEADERS} <nlohmann/json.hpp>)
  if(ZR_BUILD_TESTS)
    find_package(GTest REQUIRED)
    add_executable(zr_pch_test_program ${ZR_PCH_DONOR_SOURCE})
    set_target_properties(zr_pch_test_program PROPERTIES EXCLUDE_FROM_ALL ON)
    target_link_libraries(zr_pch_test_program PRIVATE nlohmann_json::nlohmann_json GTest::gtest)
    target_precompile_headers(zr_pch_test_program PRIVATE
      ${ZR_PCH_STANDARD_HEADERS} <nlohmann/json.hpp> <gtest/gtest.h>)
  endif()
  if(ZR_BUILD_BENCHMARKS)
    find_package(benchmark REQUIRED)
    add_executable(zr_pch_benchmark ${ZR_PCH_DONOR_SOURCE})
    set_target_properties(zr_pch_benchmark PROPERTIES EXCLUDE_FROM_ALL ON)
    target_link_libraries(zr_pch_benchmark PRIVATE nlohmann_json::nlohmann_json benchmark::benchmark)
    target_precompile_headers(zr_pch_benchmark PRIVATE
      ${ZR_PCH_STANDARD_HEADERS} <nlohmann/json.hpp> <benchmark/benchmark.h>)
  endif()
endfunction()

# Sets `property` ON for the sources of `target` whose file names are in `names`.
function(zr_mark_named_sources target names property)
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME)
    if(name IN_LIST names)
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES ${property} ON)
    endif()
  endforeach()
endfunction()

function(zr_speed_up_target target)
  get_target_property(type ${target} TYPE)
  get_target_property(imported ${target} IMPORTED)
  if(imported OR NOT (type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE"))
    return()
  endif()
  if(target MATCHES "^zr_pch_")
    return()
  endif()
  get_target_property(links ${target} LINK_LIBRARIES)
  if(NOT links)
    set(links "")
  endif()
  set(donor "")
  if(type STREQUAL "STATIC_LIBRARY")
    set(donor zr_pch_library)
  elseif(("GTest::gtest" IN_LIST links OR "zr_test_support" IN_LIST links) AND TARGET zr_pch_test_program)
    set(donor zr_pch_test_program)
  elseif("benchmark::benchmark" IN_LIST links AND TARGET zr_pch_benchmark)
    set(donor zr_pch_benchmark)
  endif()
  if(ZR_PRECOMPILED_HEADERS AND donor)
    set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${donor})
    zr_mark_named_sources(${target} "${ZR_PCH_SKIP}" SKIP_PRECOMPILE_HEADERS)
  endif()
  if(ZR_UNITY_BUILD AND NOT target IN_LIST ZR_UNITY_SKIP_TARGETS)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZR_UNITY_BATCH_SIZE})
    zr_mark_named_sources(${target} "${ZR_UNITY_SKIP}" SKIP_UNITY_BUILD_INCLUSION)
  endif()
endfunction()

# Every target defined under `folder` (recursively).
function(zr_speed_up_targets_under folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    zr_speed_up_target(${target})
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder IN LISTS subfolders)
    zr_speed_up_targets_under(${subfolder})
  endforeach()
endfunction()
