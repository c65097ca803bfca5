# Every target of the project is built with these warnings. They are errors
# only with -DTARNWICK_WERROR=ON (the test command and CI turn it on), so a
# packager's compiler with warnings of its own still builds a release.
option(TARNWICK_WERROR "Treat compiler warnings as errors" OFF)
add_compile_options(-Wall -Wextra -Wpedantic -Wnon-virtual-dtor)
if(TARNWICK_WERROR)
  add_compile_options(-Werror)
endif()
