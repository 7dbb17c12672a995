# The packet kernels are one source compiled once per x86-64 instruction set:
# 4 lanes for SSE2 (every x86-64 CPU) in namespace sse2, and 8 lanes for AVX2 in
# namespace avx2, which runs only where the CPU has it (chosen at run time).
# orbshade_add_per_instruction_set(TARGET SOURCE...) adds both compilations of
# the sources to TARGET, and a test that they define nothing outside their
# namespace.
# The target instruction_set_units builds every such compilation alone, so that
# the symbol tests can run on an unoptimised build (where inline functions keep
# their out-of-line copies) without building everything.
add_custom_target(instruction_set_units)
function(orbshade_add_per_instruction_set target)
    foreach(isa sse2 avx2)
        set(objects ${target}_${isa})
        add_library(${objects} OBJECT ${ARGN})
        target_include_directories(${objects} PRIVATE ${PROJECT_SOURCE_DIR})
        target_compile_definitions(${objects} PRIVATE ORBSHADE_X86_SIMD ORBSHADE_ISA=${isa})
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${objects}>)
        add_dependencies(instruction_set_units ${objects})
        if(ORBSHADE_TESTS AND NOT MINGW)
            add_test(NAME ${objects}_symbols
                COMMAND bash ${PROJECT_SOURCE_DIR}/cmake/check_instruction_set_symbols.sh
                        ${isa} $<TARGET_OBJECTS:${objects}>
                COMMAND_EXPAND_LISTS)
        endif()
    endforeach()
    target_compile_definitions(${target}_sse2 PRIVATE ORBSHADE_LANES=4)
    target_compile_definitions(${target}_avx2 PRIVATE ORBSHADE_LANES=8)
    target_compile_options(${target}_avx2 PRIVATE -mavx2)
    if(MINGW)
        # GCC does not align the Windows stack to 32 bytes for AVX spills.
        target_compile_options(${target}_avx2 PRIVATE -Wa,-muse-unaligned-vector-move)
    endif()
endfunction()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
    set(ORBSHADE_X86_SIMD ON)
else()
    set(ORBSHADE_X86_SIMD OFF)
endif()
