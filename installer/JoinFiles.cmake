# cmake -DOUTPUT=FILE -DINPUTS="A;B;..." -P JoinFiles.cmake: writes the inputs one after another.
set(text "")
foreach(input ${INPUTS})
    file(READ ${input} part)
    string(APPEND text "${part}")
endforeach()
file(WRITE ${OUTPUT}.new "${text}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.new)
