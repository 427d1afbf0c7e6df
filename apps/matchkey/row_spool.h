// Keyed rows kept aside in temporary files until what is written with them
// is known (their groups, their matches). Chunks of rows are appended as they
// come, spread over a few files written on threads of their own, and read back
// a piece (one chunk's rows) at a time, from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "apps/matchkey/row_keyer.h"
#include "apps/matchkey/spool_writer.h"

// Memory for bytes that are all written before they are read: unlike a
// string's, it is not cleared first.
class Buffer {
  public:
    char* Reserve(std::size_t bytes);
    const char* Data() const { return data_.get(); }

  private:
    std::unique_ptr<char[]> data_;
    std::size_t capacity_ = 0;
};

// A column of digits at to; returns its end (at most 20 bytes).
char* Write_Count(char* to, std::uint64_t n);

class RowSpool {
  public:
    // The rows of one chunk added, where they lie in the temporary files.
    struct Piece {
        std::size_t file;
        std::uint64_t offset;
        std::size_t bytes;
        std::uint64_t first_row;  // the number of its first row (see Add)
        std::size_t rows;
    };

    // Throws TempFileError when a temporary file cannot be made.
    RowSpool(const std::string& temp_dir, unsigned threads);
    RowSpool(const RowSpool&) = delete;
    RowSpool& operator=(const RowSpool&) = delete;

    // The rows of a chunk keyed ForGrouping, numbered from first_row on.
    // Takes the chunk's text (chunk.Out is left empty, with storage to reuse).
    void Add(KeyedChunk& chunk, std::uint64_t first_row);
    // Waits until every piece added is in its file.
    void Flush();

    const std::vector<Piece>& Pieces() const { return pieces_; }
    std::uint64_t Rows() const { return rows_; }

    // A piece's text read back into buffer. With last_read, the space it took
    // in the file is given back.
    const char* Read(const Piece& piece, Buffer& buffer, bool last_read) const;

    // Hands each row of a piece's text read back to use(row_index, text),
    // the text without its length; throws TempFileError when the text does
    // not hold the piece's rows.
    template <class Use>
    void For_Each_Row(const Piece& piece, const char* text, Use use) const {
        std::size_t at = 0;
        for (std::size_t r = 0; r < piece.rows; ++r) {
            if (piece.bytes - at < RowLengthBytes) Cut_Short();
            const std::size_t length = Row_Length_At(text + at);
            if (piece.bytes - at - RowLengthBytes < length) Cut_Short();
            use(r, std::string_view(text + at + RowLengthBytes, length));
            at += RowLengthBytes + length;
        }
        if (at != piece.bytes) Cut_Short();
    }

    [[noreturn]] void Cut_Short() const;
    const std::string& Dir() const { return dir_; }

  private:
    std::string dir_;
    std::vector<std::unique_ptr<SpoolWriter>> files_;
    std::vector<Piece> pieces_;
    std::uint64_t rows_ = 0;
};
