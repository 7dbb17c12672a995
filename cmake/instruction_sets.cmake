# The packet kernels are one source compiled once per x86-64 instruction set:
# 4 lanes for SSE2 (every x86-64 CPU) in namespace sse2, and 8 lanes for AVX2 in
# namespace avx2, which runs only where the CPU has it (chosen at run time).
# orbshade_add_per_instruction_set(TARGET SOURCE...) adds both compilations of
# the sources to TARGET, and a test that they define nothing outside their
# namespace.
# An inline function that such a unit calls (std::min, std::sort) leaves an
# out-of-line copy, which the linker may choose for every caller, only where the
# compiler does not inline it: an optimised build rarely shows it. So where the
# tests are built, each unit is compiled a second time at -O0, into objects that
# nothing links, and the test reads both.
function(orbshade_add_instruction_set_unit name isa)
    add_library(${name} OBJECT ${ARGN})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
    target_compile_definitions(${name} PRIVATE ORBSHADE_X86_SIMD ORBSHADE_ISA=${isa})
    if(isa STREQUAL "avx2")
        target_compile_definitions(${name} PRIVATE ORBSHADE_LANES=8)
        target_compile_options(${name} PRIVATE -mavx2)
        if(MINGW)
            # GCC does not align the Windows stack to 32 bytes for AVX spills.
            target_compile_options(${name} PRIVATE -Wa,-muse-unaligned-vector-move)
        endif()
    else()
        target_compile_definitions(${name} PRIVATE ORBSHADE_LANES=4)
    endif()
endfunction()

function(orbshade_add_per_instruction_set target)
    foreach(isa sse2 avx2)
        set(objects ${target}_${isa})
        orbshade_add_instruction_set_unit(${objects} ${isa} ${ARGN})
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${objects}>)
        if(ORBSHADE_TESTS AND NOT MINGW)
            orbshade_add_instruction_set_unit(${objects}_O0 ${isa} ${ARGN})
            target_compile_options(${objects}_O0 PRIVATE -O0)
            add_test(NAME ${objects}_symbols
                COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/check_instruction_set_symbols.sh
                        ${isa} $<TARGET_OBJECTS:${objects}> $<TARGET_OBJECTS:${objects}_O0>
                COMMAND_EXPAND_LISTS)
        endif()
    endforeach()
endfunction()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(ORBSHADE_X86_SIMD ON)
else()
    set(ORBSHADE_X86_SIMD OFF)
endif()
