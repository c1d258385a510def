# Compresses INPUT into OUTPUT as Debian wants installed documentation:
# gzip -9n, which stores neither the file's name nor its time, so that the
# bytes depend on the content alone.
# Usage: cmake -DGZIP=gzip -DINPUT=file -DOUTPUT=file.gz -P gzip_file.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND "${GZIP}" -9n
                INPUT_FILE "${INPUT}"
                OUTPUT_FILE "${OUTPUT}.tmp"
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "gzip -9n ${INPUT} failed: ${status}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
