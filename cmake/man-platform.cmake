# tabrik_man_page_text(SOURCE PLATFORM OUTPUT): the text of the man page
# SOURCE for PLATFORM (posix or windows) into the variable OUTPUT, the parts
# of the other platform left out: those between ".\" {windows" or
# ".\" {posix" and ".\" }".
function(tabrik_man_page_text source platform output)
  file(STRINGS ${source} source_lines)
  set(text "")
  set(keep ON)
  foreach(line IN LISTS source_lines)
    if(line MATCHES "^\\.\\\\\" {(posix|windows)$")
      if(NOT CMAKE_MATCH_1 STREQUAL platform)
        set(keep OFF)
      endif()
    elseif(line STREQUAL ".\\\" }")
      set(keep ON)
    elseif(keep)
      string(APPEND text "${line}\n")
    endif()
  endforeach()
  set(${output} "${text}" PARENT_SCOPE)
endfunction()

# tabrik_duration_words(SECONDS OUTPUT): SECONDS as the man page says a
# duration, into the variable OUTPUT: whole minutes up to twelve in words
# ("ten minutes"), any other duration in seconds ("15 seconds").
function(tabrik_duration_words seconds output)
  set(numbers one two three four five six seven eight nine ten eleven twelve)
  math(EXPR minutes "${seconds} / 60")
  math(EXPR rest "${seconds} % 60")
  if(rest EQUAL 0 AND minutes EQUAL 1)
    set(words "one minute")
  elseif(rest EQUAL 0 AND minutes GREATER 1 AND minutes LESS_EQUAL 12)
    math(EXPR index "${minutes} - 1")
    list(GET numbers ${index} number)
    set(words "${number} minutes")
  elseif(seconds EQUAL 1)
    set(words "1 second")
  else()
    set(words "${seconds} seconds")
  endif()
  set(${output} "${words}" PARENT_SCOPE)
endfunction()
