# cmake -DDATE=YYYY-MM-DD -P print_debian_date.cmake prints DATE as the
# Debian changelog of the package dates it, for the packaging tests.
include(${CMAKE_CURRENT_LIST_DIR}/../packaging/debian/debian_date.cmake)
zentharo_debian_date("${DATE}" text)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${text}")
