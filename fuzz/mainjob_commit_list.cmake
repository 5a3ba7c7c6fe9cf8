# The list of renames a killed job leaves in its output folder (host/src/mainjob/output_folder.cpp),
# read by the next run: only the job's own temporaries become its outputs, only in the folder.
fuzz_target(mainjob_commit_list SOURCE ${CMAKE_CURRENT_LIST_DIR}/mainjob_commit_list.cpp LIBS quellmar)
