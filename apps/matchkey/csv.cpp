#include "apps/matchkey/csv.h"

#include <cstring>

bool Read_Record(CsvReader& r, std::vector<std::string>& fields, long& line, CsvProblem& problem) {
    const std::string_view d = r.Data;
    std::size_t i = r.Pos;
    // Empty lines hold no data: pass over them.
    for (;;) {
        if (i < d.size() && d[i] == '\n') {
            ++i;
            ++r.Line;
        } else if (i + 1 < d.size() && d[i] == '\r' && d[i + 1] == '\n') {
            i += 2;
            ++r.Line;
        } else {
            break;
        }
    }
    if (i >= d.size()) {
        r.Pos = i;
        return false;
    }
    line = r.Line;
    problem = CsvProblem::None;
    std::size_t count = 0;
    auto next_field = [&]() -> std::string& {
        if (count == fields.size()) fields.emplace_back();
        std::string& f = fields[count++];
        f.clear();
        return f;
    };
    auto at_line_end = [&](std::size_t k) { return k < d.size() && (d[k] == '\n' || (d[k] == '\r' && k + 1 < d.size() && d[k + 1] == '\n')); };
    auto skip_line_end = [&](std::size_t& k) {
        if (d[k] == '\r') ++k;
        ++k;  // the '\n'
        ++r.Line;
    };
    for (;;) {
        std::string& field = next_field();
        if (i < d.size() && d[i] == '"') {
            ++i;
            for (;;) {
                const std::size_t quote = d.find('"', i);
                if (quote == std::string_view::npos) {  // never closed: the record runs to the end
                    for (std::size_t k = i; k < d.size(); ++k) r.Line += d[k] == '\n';
                    field.append(d.substr(i));
                    problem = CsvProblem::UnterminatedQuote;
                    r.Pos = d.size();
                    fields.resize(count);
                    return true;
                }
                for (std::size_t k = i; k < quote; ++k) r.Line += d[k] == '\n';
                field.append(d.substr(i, quote - i));
                i = quote + 1;
                if (i < d.size() && d[i] == '"') {  // a doubled quote
                    field += '"';
                    ++i;
                    continue;
                }
                break;
            }
            if (i < d.size() && d[i] != ',' && !at_line_end(i)) {
                // Text after the closing quote: skip the rest of the line.
                problem = CsvProblem::TextAfterQuote;
                while (i < d.size() && !at_line_end(i)) ++i;
            }
        } else {
            std::size_t k = i;
            while (k < d.size() && d[k] != ',' && !at_line_end(k)) ++k;
            field.assign(d.substr(i, k - i));
            i = k;
        }
        if (i < d.size() && d[i] == ',') {
            ++i;
            continue;
        }
        if (i < d.size()) skip_line_end(i);
        break;
    }
    fields.resize(count);
    r.Pos = i;
    return true;
}

std::size_t Complete_Records_End(std::string_view d) {
    // Without quotes every line end ends a record.
    if (std::memchr(d.data(), '"', d.size()) == nullptr) {
        const std::size_t last = d.rfind('\n');
        return last == std::string_view::npos ? 0 : last + 1;
    }
    // RestOfLine: text after a closing quote, which the reader skips to the
    // line end, quotes and commas included.
    enum { FieldStart, Unquoted, Quoted, QuoteSeen, QuoteReturn, RestOfLine } state = FieldStart;
    std::size_t end = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        const char c = d[i];
        switch (state) {
            case FieldStart:
                if (c == '"') state = Quoted;
                else if (c == '\n') end = i + 1;
                else if (c != ',') state = Unquoted;
                break;
            case Unquoted:
                if (c == ',') state = FieldStart;
                else if (c == '\n') { end = i + 1; state = FieldStart; }
                break;
            case Quoted:
                if (c == '"') state = QuoteSeen;
                break;
            case QuoteSeen:
                if (c == '"') state = Quoted;
                else if (c == ',') state = FieldStart;
                else if (c == '\n') { end = i + 1; state = FieldStart; }
                else if (c == '\r') state = QuoteReturn;
                else state = RestOfLine;
                break;
            case QuoteReturn:  // a line end only when "\n" follows
                if (c == '\n') { end = i + 1; state = FieldStart; }
                else state = RestOfLine;
                break;
            case RestOfLine:
                if (c == '\n') { end = i + 1; state = FieldStart; }
                break;
        }
    }
    return end;
}

void Append_Csv_Field(std::string& out, std::string_view field) {
    bool plain = true;
    for (char c : field) plain = plain && c != ',' && c != '"' && c != '\r' && c != '\n';
    if (plain) {
        out.append(field);
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}
