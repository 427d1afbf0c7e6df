// Temporary files of one run of the batch tool (the spooled input, the
// dupe grouping's sorted runs). Every file made here is removed when it is
// closed, when the program ends, and when a signal ends it.
#pragma once

#include <cstdio>
#include <stdexcept>
#include <string>

// A temporary file could not be made, written or read.
struct TempFileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The folder for temporary files: dir, or when empty $TMPDIR, else /tmp.
std::string Temp_Dir(const std::string& dir);

// A new temporary file in dir (see Temp_Dir), open for reading and writing;
// nullptr with errno set when it cannot be made.
std::FILE* Open_Temp_File(const std::string& dir);

// Closes and removes a file from Open_Temp_File.
void Close_Temp_File(std::FILE* file);
