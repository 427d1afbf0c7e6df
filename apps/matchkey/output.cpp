/*
 * Writes text through Write_All, whose nonzero result is read as an errno value and thrown as an
 * OutputError.
 */
#include "apps/matchkey/output.h"
#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

using namespace matchkey;

void OutputFile::Write(std::string_view text) {
    if (const int error = Write_All(fd_, text.data(), text.size()); error != 0) {
        throw OutputError("cannot write " + what_ + ": " + std::strerror(error));
    }
}
