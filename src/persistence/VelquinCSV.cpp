/*
 * Writes and reads delimited records over a text stream. The writer quotes a field only when an
 * unquoted reading would change or split it, so that a non-empty text comes back as written under
 * matching settings. The reader is a byte-by-byte state machine. It classifies each byte with its
 * current settings, collects fields into a record and skips lines that yield no field. Separator,
 * comment character and quoting must match between the writer and the reader of a file.
 */
#include "persistence/VelquinCSV.h"

#include <limits>

#include "util/VelquinExceptions.h"

namespace {

// Bytes the reader treats as blanks besides the space: every control
// character up to 20 decimal (the carriage return aside) and 0xFF.
bool IsBlankByte(unsigned char c) { return c == ' ' || c == 0xFF || (c <= 20 && c != '\r'); }

}  // namespace

// ---- TVelquinCSVWriter ------------------------------------------------------

TVelquinCSVWriter::TVelquinCSVWriter(TVelquinStream& stream) : Text_(stream) {}

// Called only for non-empty text, because WriteField returns on empty input first, and front()
// needs that. The checks mirror Classify: control bytes up to 20 (a tab or line feed included) and
// 0xFF would become spaces in a plain field. A carriage return would end the record.
bool TVelquinCSVWriter::NeedsQuotes(std::string_view text) const {
  if (QuoteAll_ || text.find(Separator_) != std::string_view::npos) return true;
  // Unquoted, the reader drops leading blanks, takes a leading comment
  // character for a comment that swallows the rest of the record, ends the
  // record at a carriage return and turns every other blank into a space.
  // Quoting keeps such texts intact and changes nothing for any other text.
  if (text.front() == CommentChar_ || text.front() == ' ') return true;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u != ' ' && IsBlankByte(u)) return true;
    if (u == '\r') return true;
  }
  return false;
}

// Every field but the record's first is preceded by the separator, and an empty text still counts
// as written. So the fields "" and "a" give ";a", and an empty field cannot be told from a missing
// one.
void TVelquinCSVWriter::WriteField(std::string_view text) {
  if (FieldWritten_) Text_.WriteText(std::string_view(&Separator_, 1));
  FieldWritten_ = true;
  if (text.empty()) return;
  // A double quote always forces quoting, with each quote doubled: a"b becomes "a""b". The
  // reader's QuoteSeen state turns the pair back into one quote.
  if (text.find('"') != std::string_view::npos) {
    std::string quoted = "\"";
    quoted.reserve(text.size() + 2);
    for (char c : text) {
      if (c == '"') quoted += '"';
      quoted += c;
    }
    quoted += '"';
    Text_.WriteText(quoted);
  } else if (NeedsQuotes(text)) {
    Text_.WriteText("\"");
    Text_.WriteText(text);
    Text_.WriteText("\"");
  } else {
    Text_.WriteText(text);
  }
}

void TVelquinCSVWriter::EndRecord() {
  FieldWritten_ = false;
  Text_.WriteLine({});
}

// An empty vector gives an empty line, which ReadRecord skips.
void TVelquinCSVWriter::WriteRecord(const std::vector<std::string>& fields) {
  for (const std::string& field : fields) WriteField(field);
  EndRecord();
}

// ---- TVelquinCSVReader ------------------------------------------------------

TVelquinCSVReader::TVelquinCSVReader(TVelquinStream& stream) : Text_(stream) {}

// The order of the tests decides overlaps. A space or 0xFF is blank even when chosen as the
// separator, and the comment character wins over quote and separator. A byte up to 20 other than
// the carriage return is blank unless it is the separator, as a tab can be.
TVelquinCSVReader::TCharClass TVelquinCSVReader::Classify(unsigned char c) const {
  if (c == ' ' || c == 0xFF) return TCharClass::Blank;
  if (CommentsEnabled_ && c == static_cast<unsigned char>(CommentChar_)) return TCharClass::Comment;
  if (c == '\r') return TCharClass::EndOfLine;
  if (!QuotesDisabled_ && c == '"') return TCharClass::Quote;
  if (c == static_cast<unsigned char>(Separator_)) return TCharClass::Separator;
  if (c > 20) return TCharClass::Ordinary;
  return TCharClass::Blank;
}

void TVelquinCSVReader::Fail(std::string_view pattern, int32_t record) const {
  throw EVelquinCSVReaderError(VelquinFormat(pattern, {std::to_string(record)}));
}

// Worked example with the defaults: ` "x""y" ; z w` and a carriage return pass Start, Quoted,
// QuoteSeen, Quoted, AfterQuote, Start and Plain, giving the fields x"y and "z w". A line that
// ends right after a separator adds no empty last field, so "a;" reads as one field.
bool TVelquinCSVReader::ReadRecord(std::vector<std::string>& fields) {
  enum class TState { Start, Plain, Quoted, QuoteSeen, AfterQuote, Comment };
  // The reported number is the count before this call, so the first record is reported as 0. The
  // counter stops at the int32 maximum instead of overflowing.
  const int32_t record = RecordCount_;
  if (RecordCount_ < std::numeric_limits<int32_t>::max()) ++RecordCount_;
  // Cleared up front so that a Fail leaves the caller's vector empty.
  fields.clear();

  std::vector<std::string> result;
  result.reserve(10);
  TState state = TState::Start;
  // Set when a comment follows a complete quoted field: the field still counts.
  bool fieldBeforeComment = false;
  // Field_ may still hold text from a call that ended in an exception.
  Field_.clear();

  auto endField = [&] {
    result.push_back(Field_);
    Field_.clear();
    state = TState::Start;
  };

  char ch;
  // Every pass consumes one byte, so any input ends the loop.
  while (Text_.ReadChar(ch)) {
    const unsigned char c = static_cast<unsigned char>(ch);
    const TCharClass cls = Classify(c);
    bool recordEnds = false;
    switch (state) {
      case TState::Start:
        switch (cls) {
          // Only the carriage return ends a record. The line feed of a CR LF pair is a blank byte,
          // skipped at the start of the next record.
          case TCharClass::EndOfLine:
            recordEnds = true;
            break;
          case TCharClass::Ordinary:
            Field_ += ch;
            state = TState::Plain;
            break;
          case TCharClass::Quote:
            state = TState::Quoted;
            break;
          case TCharClass::Separator:
            endField();
            break;
          case TCharClass::Blank:
            break;
          case TCharClass::Comment:
            state = TState::Comment;
            break;
        }
        break;
      case TState::Plain:
        switch (cls) {
          case TCharClass::EndOfLine:
            endField();
            recordEnds = true;
            break;
          case TCharClass::Quote:
            Fail("Falsches CSV-Format: Fehlendes Begrenzungszeichen am Feldanfang in Zeile %d.",
                 record);
          case TCharClass::Separator:
            endField();
            break;
          // Any blank byte inside a plain field, such as a tab, is stored as a space, and trailing
          // blanks are kept.
          case TCharClass::Blank:
            Field_ += ' ';
            break;
          case TCharClass::Ordinary:
          case TCharClass::Comment:
            Field_ += ch;
            break;
        }
        break;
      case TState::Quoted:
        if (cls == TCharClass::Quote)
          state = TState::QuoteSeen;
        else
          Field_ += ch;
        break;
      case TState::QuoteSeen:
        switch (cls) {
          case TCharClass::EndOfLine:
            endField();
            recordEnds = true;
            break;
          case TCharClass::Quote:
            Field_ += '"';
            state = TState::Quoted;
            break;
          case TCharClass::Separator:
            endField();
            break;
          // More blanks are skipped in AfterQuote. An ordinary byte or comment character directly
          // after the closing quote is an error, so "a"#x fails while "a" #x keeps the field.
          case TCharClass::Blank:
            state = TState::AfterQuote;
            break;
          case TCharClass::Ordinary:
          case TCharClass::Comment:
            Fail("Falsches CSV-Format: Fehlendes Trennzeichen nach Begrenzungszeichen in Zeile %d.",
                 record);
        }
        break;
      case TState::AfterQuote:
        switch (cls) {
          case TCharClass::EndOfLine:
            endField();
            recordEnds = true;
            break;
          case TCharClass::Separator:
            endField();
            break;
          case TCharClass::Blank:
            break;
          case TCharClass::Comment:
            fieldBeforeComment = true;
            state = TState::Comment;
            break;
          case TCharClass::Ordinary:
          case TCharClass::Quote:
            Fail("Falsches CSV-Format: Fehlendes Trennzeichen in Zeile %d.", record);
        }
        break;
      case TState::Comment:
        if (cls == TCharClass::EndOfLine) {
          if (fieldBeforeComment) endField();
          recordEnds = true;
        }
        break;
    }
    if (recordEnds) {
      // After a break the state is Start, because endField resets it and is the only way result
      // grows, so the end-of-input check below adds nothing.
      if (!result.empty()) break;
      // A line without fields (empty, or only a comment) is skipped.
      state = TState::Start;
      Field_.clear();
      fieldBeforeComment = false;
    }
  }
  // At the end of the input an open field counts, as does a quoted field
  // that a comment followed.
  if (state == TState::Plain || state == TState::Quoted || state == TState::QuoteSeen ||
      state == TState::AfterQuote || (state == TState::Comment && fieldBeforeComment)) {
    endField();
  }
  if (result.empty()) return false;
  fields = std::move(result);
  return true;
}
