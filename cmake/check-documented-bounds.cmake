# cmake -DSOURCE=DIR -DLOCK_WAIT_SECONDS=N -DCALL_LOG_BOUND=N -P check-documented-bounds.cmake
#
# The lock's bound and the call logs' bound have one default each, in
# CMakeLists.txt.  The man page takes them from the build; README states
# each once, and this holds those words to the defaults: README's figure,
# and the man page's as a default build writes it, from the build's value.
cmake_minimum_required(VERSION 3.21)
include(${CMAKE_CURRENT_LIST_DIR}/man-platform.cmake)

# Reports unless `text` holds `expected` exactly once.
function(expect_once what text expected)
  string(FIND "${text}" "${expected}" first)
  string(FIND "${text}" "${expected}" last REVERSE)
  if(first EQUAL -1)
    message(SEND_ERROR "${what} does not say \"${expected}\"")
  elseif(NOT first EQUAL last)
    message(SEND_ERROR "${what} says \"${expected}\" more than once")
  endif()
endfunction()

tabrik_duration_words(${LOCK_WAIT_SECONDS} TABRIK_LOCK_WAIT_WORDS)
math(EXPR gibibytes "${CALL_LOG_BOUND} / 1073741824")
math(EXPR rest "${CALL_LOG_BOUND} % 1073741824")
if(NOT rest EQUAL 0)
  message(FATAL_ERROR "README gives the call logs' bound in GiB: ${CALL_LOG_BOUND} bytes is none")
endif()

file(READ ${SOURCE}/README.md readme)
# Markdown may break a line anywhere between words.
string(REGEX REPLACE "[ \n]+" " " readme "${readme}")
expect_once(README "${readme}" "A run waits at most ${TABRIK_LOCK_WAIT_WORDS} ")
expect_once(README "${readme}" "a call log larger than ${gibibytes} GiB (${CALL_LOG_BOUND} bytes,")

tabrik_man_page_text(${SOURCE}/man/tabrik.1.in posix man)
expect_once("man/tabrik.1.in" "${man}" "@TABRIK_LOCK_WAIT_WORDS@")
expect_once("man/tabrik.1.in" "${man}" "@TABRIK_CALL_LOG_BOUND@")
set(TABRIK_CALL_LOG_BOUND ${CALL_LOG_BOUND})
string(CONFIGURE "${man}" man @ONLY)
string(REGEX REPLACE "[ \n]+" " " man "${man}")
expect_once("the man page tabrik(1)" "${man}" "but at most ${TABRIK_LOCK_WAIT_WORDS}: ")
expect_once("the man page tabrik(1)" "${man}" "larger than ${CALL_LOG_BOUND} bytes is not read")
