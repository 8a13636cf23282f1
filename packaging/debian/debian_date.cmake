# zentharo_debian_date(DATE VARIABLE) sets VARIABLE to the day DATE
# (YYYY-MM-DD) as a Debian changelog dates its entries, such as
# "Tue, 22 Dec 2026 00:00:00 +0000". The time of day is not kept, so the
# entry is put at midnight UTC.
function(zentharo_debian_date date variable)
  if(NOT date MATCHES "^([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
    message(FATAL_ERROR "'${date}' is no date of the form YYYY-MM-DD")
  endif()
  set(year_text ${CMAKE_MATCH_1})
  set(day_text ${CMAKE_MATCH_3})
  # The leading 1 keeps a leading zero from being read as anything but decimal.
  math(EXPR year "1${CMAKE_MATCH_1} - 10000")
  math(EXPR month "1${CMAKE_MATCH_2} - 100")
  math(EXPR day "1${CMAKE_MATCH_3} - 100")
  if(month LESS 1 OR month GREATER 12 OR day LESS 1 OR day GREATER 31)
    message(FATAL_ERROR "'${date}' has no month ${month} or no day ${day}")
  endif()

  # The day of the week, 0 for Sunday (Sakamoto's method: January and
  # February count as the last months of the year before).
  math(EXPR index "${month} - 1")
  set(month_offsets 0 3 2 5 0 3 5 1 4 6 2 4)
  list(GET month_offsets ${index} month_offset)
  set(y ${year})
  if(month LESS 3)
    math(EXPR y "${year} - 1")
  endif()
  math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${month_offset} + ${day}) % 7")

  set(weekday_names Sun Mon Tue Wed Thu Fri Sat)
  set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
  list(GET weekday_names ${weekday} weekday_name)
  list(GET month_names ${index} month_name)
  set(${variable} "${weekday_name}, ${day_text} ${month_name} ${year_text} 00:00:00 +0000"
      PARENT_SCOPE)
endfunction()
