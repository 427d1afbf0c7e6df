#include "apps/matchkey/review_decisions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "apps/matchkey/chunk_reader.h"
#include "common/write_all.h"

using namespace matchkey;

namespace {

constexpr std::string_view Heading = "matchkey review decisions 1 ";

std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    for (std::size_t at = 0; at < line.size();) {
        const std::size_t end = std::min(line.find(' ', at), line.size());
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end + 1;
    }
    return words;
}

bool Number_Of(std::string_view word, std::uint64_t& n, int base = 10) {
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), n, base);
    return error == std::errc() && end == word.data() + word.size() && !word.empty();
}

std::string Read_All(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw InputError("cannot open the decisions " + path + ": " + std::strerror(errno));
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw InputError("cannot read the decisions " + path + ": " + std::strerror(error));
        }
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text;
}

// The text up to its last line end: what a review finished writing.
std::string_view Whole_Lines(std::string_view text) {
    const std::size_t end = text.rfind('\n');
    return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

}  // namespace

ReviewDecisions Parse_Decisions(std::string_view text, const std::string& path) {
    ReviewDecisions decisions;
    text = Whole_Lines(text);
    std::size_t line_number = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        ++line_number;
        const auto bad = [&](const std::string& why) {
            return InputError("the decisions " + path + ", line " + std::to_string(line_number) + ": " + why);
        };
        if (line_number == 1) {
            const auto rule = line.rfind(Heading, 0) == 0 ? Match_Rule_Named(line.substr(Heading.size())) : std::nullopt;
            if (!rule) throw bad("not the first line of the decisions of matchkey review");
            decisions.Rule = *rule;
            continue;
        }
        const std::vector<std::string_view> words = Words(line);
        std::uint64_t group = 0, member = 0, print = 0;
        const bool with_member = words.size() == 4 && Number_Of(words[2], member) && member > 0 &&
                                 words[3].size() == 16 && Number_Of(words[3], print, 16);
        if (words.size() < 2 || !Number_Of(words[1], group) || group == 0 || (words.size() != 2 && !with_member)) {
            throw bad("cannot read \"" + std::string(line.substr(0, 60)) + "\"");
        }
        const std::string_view what = words[0];
        if (what == "at" && words.size() == 2) {
            decisions.At = group;
            continue;
        }
        GroupDecision& d = decisions.Groups[group];
        if (what == "keep" && with_member) {
            d.Keep = member;
            d.KeepPrint = print;
            d.Out.erase(member);
        } else if (what == "rule" && words.size() == 2) {
            d.Keep = 0;
        } else if (what == "out" && with_member) {
            d.Out[member] = print;
            if (d.Keep == member) d.Keep = 0;
        } else if (what == "in" && with_member) {
            d.Out.erase(member);
        } else if ((what == "done" || what == "skip") && words.size() == 2) {
            d.Status = what == "done" ? GroupDecision::Look::Done : GroupDecision::Look::Skipped;
        } else {
            throw bad("cannot read \"" + std::string(line.substr(0, 60)) + "\"");
        }
    }
    if (line_number == 0) throw InputError("the decisions " + path + " are empty");
    return decisions;
}

ReviewDecisions Read_Decisions(const std::string& path) { return Parse_Decisions(Read_All(path), path); }

DecisionsWriter::DecisionsWriter(const std::string& path, MatchRule rule) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ < 0) throw InputError("cannot open the decisions " + path + ": " + std::strerror(errno));
    std::string text;
    try {
        text = Read_All(path);
        const std::string_view whole = Whole_Lines(text);
        if (whole.empty()) {
            if (::ftruncate(fd_, 0) != 0) throw InputError("cannot write the decisions " + path + ": " + std::strerror(errno));
            Write(std::string(Heading) + std::string(Match_Rule_Name(rule)));
            return;
        }
        const ReviewDecisions earlier = Parse_Decisions(whole, path);
        if (earlier.Rule != rule) {
            throw InputError("the decisions " + path + " are of the rule " + std::string(Match_Rule_Name(earlier.Rule)) +
                             ", not " + std::string(Match_Rule_Name(rule)));
        }
        if (whole.size() != text.size() && ::ftruncate(fd_, static_cast<off_t>(whole.size())) != 0) {
            throw InputError("cannot write the decisions " + path + ": " + std::strerror(errno));
        }
    } catch (...) {
        ::close(fd_);
        throw;
    }
}

DecisionsWriter::~DecisionsWriter() { ::close(fd_); }

void DecisionsWriter::Write(const std::string& line) {
    const std::string text = line + "\n";
    // At the end, whatever was written before: one write, so that a line is
    // whole or cut short, never mixed.
    const off_t end = ::lseek(fd_, 0, SEEK_END);
    int error = end < 0 ? errno : Write_All_At(fd_, text.data(), text.size(), static_cast<std::uint64_t>(end));
    if (error == 0 && ::fdatasync(fd_) != 0) error = errno;
    if (error != 0) throw InputError("cannot write the decisions " + path_ + ": " + std::strerror(error));
}

std::string Decision_Line(std::string_view what, std::uint64_t group) {
    return std::string(what) + " " + std::to_string(group);
}

std::string Decision_Line(std::string_view what, std::uint64_t group, std::uint64_t member, std::uint64_t print) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(print));
    return Decision_Line(what, group) + " " + std::to_string(member) + " " + hex;
}

std::uint64_t Fields_Print(const std::vector<std::string_view>& fields) {
    std::uint64_t h = 14695981039346656037u;
    const auto mix = [&h](unsigned char c) { h = (h ^ c) * 1099511628211u; };
    for (std::string_view field : fields) {
        for (int b = 0; b < 4; ++b) mix(static_cast<unsigned char>(field.size() >> (8 * b)));
        for (char c : field) mix(static_cast<unsigned char>(c));
    }
    return h;
}
