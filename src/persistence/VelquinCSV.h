#pragma once

// One record per line, fields separated by ";", double quotes around fields
// that need them, "#" starting a comment. The text form of the array and
// matrix containers is one such record.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "persistence/VelquinText.h"

class TVelquinCSVWriter {
 public:
  explicit TVelquinCSVWriter(TVelquinStream& stream);

  char CommentChar() const { return CommentChar_; }
  void SetCommentChar(char value) { CommentChar_ = value; }
  bool QuoteAll() const { return QuoteAll_; }
  void SetQuoteAll(bool value) { QuoteAll_ = value; }
  char Separator() const { return Separator_; }
  void SetSeparator(char value) { Separator_ = value; }

  // Appends a field to the current record. A field with a double quote is
  // quoted with the quote doubled; one that holds the separator, or that an
  // unquoted reading would change (leading blank or comment character, a
  // control character, a carriage return, the byte 0xFF), is quoted; with
  // QuoteAll every non-empty field is quoted. An empty text writes nothing.
  void WriteField(std::string_view text);
  // Ends the record; its line break follows only if more is written.
  void EndRecord();
  void WriteRecord(const std::vector<std::string>& fields);
  void Flush() { Text_.Flush(); }

 private:
  bool NeedsQuotes(std::string_view text) const;
  TVelquinTextWriter Text_;
  char CommentChar_ = '#';
  bool QuoteAll_ = false;
  char Separator_ = ';';
  bool FieldWritten_ = false;
};

class TVelquinCSVReader {
 public:
  explicit TVelquinCSVReader(TVelquinStream& stream);

  bool CommentsEnabled() const { return CommentsEnabled_; }
  void SetCommentsEnabled(bool value) { CommentsEnabled_ = value; }
  char CommentChar() const { return CommentChar_; }
  void SetCommentChar(char value) { CommentChar_ = value; }
  bool QuotesDisabled() const { return QuotesDisabled_; }
  void SetQuotesDisabled(bool value) { QuotesDisabled_ = value; }
  char Separator() const { return Separator_; }
  void SetSeparator(char value) { Separator_ = value; }
  // Calls of ReadRecord so far.
  int32_t RecordCount() const { return RecordCount_; }

  // Reads the next record that has at least one field, skipping empty and
  // comment lines. False, with no fields, when the input holds no further
  // field. Malformed input raises EVelquinCSVReaderError naming the record
  // count before this call; the fields are then left empty.
  bool ReadRecord(std::vector<std::string>& fields);

 private:
  enum class TCharClass { Blank, Comment, EndOfLine, Quote, Separator, Ordinary };
  TCharClass Classify(unsigned char c) const;
  [[noreturn]] void Fail(std::string_view pattern, int32_t record) const;

  bool CommentsEnabled_ = true;
  char CommentChar_ = '#';
  bool QuotesDisabled_ = false;
  char Separator_ = ';';
  int32_t RecordCount_ = 0;
  TVelquinTextReader Text_;
  std::string Field_;
};
