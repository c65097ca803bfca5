cmake_minimum_required(VERSION 3.25)
# Script mode: the C++ example of the README's "From your program" section,
# compiled against the component's headers as a program includes them.
file(READ ${README} readme)
string(FIND "${readme}" "## From your program" section)
if(section EQUAL -1)
  message(FATAL_ERROR "no \"From your program\" section in ${README}")
endif()
string(SUBSTRING "${readme}" ${section} -1 readme)
string(FIND "${readme}" "```cpp\n" start)
string(FIND "${readme}" "\n```\n" end)
if(start EQUAL -1 OR end LESS start)
  message(FATAL_ERROR "no C++ example in the \"From your program\" section")
endif()
math(EXPR start "${start} + 7")
math(EXPR length "${end} - ${start} + 1")
string(SUBSTRING "${readme}" ${start} ${length} example)
file(WRITE ${WORK_DIR}/readme_example.cpp "${example}")
execute_process(
  COMMAND ${CXX_COMPILER} -std=c++20 -Wall -Wextra -Werror -fsyntax-only -I${SOURCE_DIR} -I${GENERATED_DIR}
    ${WORK_DIR}/readme_example.cpp
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the README's example does not compile (${result})")
endif()
