# Warning and sanitizer flags shared by every target of the project.
add_library(varnos_options INTERFACE)
target_compile_options(varnos_options INTERFACE -Wall -Wextra -Wpedantic -Wshadow
                                                -Wnon-virtual-dtor -Wcast-align)
if(VARNOS_WERROR)
    target_compile_options(varnos_options INTERFACE -Werror)
endif()

if(VARNOS_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

if(VARNOS_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "VARNOS_FUZZ needs clang (libFuzzer)")
    endif()
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# varnos_add_gtest(<name> SOURCES ... LIBS ...): one GoogleTest executable, discovered by CTest.
function(varnos_add_gtest name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV" ${ARGN})
    find_package(GTest REQUIRED)
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock varnos_options)
    target_compile_definitions(${name} PRIVATE
        VARNOS_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
        VARNOS_PARTDESC_DIR="${VARNOS_PARTDESC_DIR}")
    include(GoogleTest)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${ARG_ENV}")
endfunction()

# varnos_add_library(<name> <sources...>): a static library of the project's layout (includes
# from the source root); a folder that holds no sources yet gives an empty interface library.
function(varnos_add_library name)
    if(ARGN)
        add_library(${name} STATIC ${ARGN})
        target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
        target_link_libraries(${name} PRIVATE varnos_options)
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    endif()
endfunction()
