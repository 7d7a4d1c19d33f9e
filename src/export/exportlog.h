#pragma once
// The export log: one plain-text file per day, "log" + yyyyMMdd + ".txt", in
// one fixed folder whatever folder the caller's path names. Every line goes to
// the file in one write of its code page 936 bytes and CR LF, so the log is
// complete up to the last step even when the program is killed mid-export.
// The folder is private to the user (made 0700, the file 0600) and neither the
// folder nor the file is reached through a symbolic link. Control characters
// of a line (a name holding CR or LF) are written escaped ("\r", "\n", "\t",
// "\x1B", "\u2028"), so one entry is always one line of the file.
#include "export/safefiles.h"
#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <array>
#include <initializer_list>
#include <type_traits>
#include <vector>

namespace exporting {

// One piece of a log line: a text, or a whole number written in decimal.
// A line written in pieces is built in the log's own buffer, without a text
// made for it first.
class LogPart {
public:
    enum class Kind { Text, Literal, Number };
    LogPart(const QString& text) : text_(text) {}
    LogPart(QStringView text) : text_(text) {}
    // A string literal (only: its bytes are worked out once and kept by its
    // address, so an array whose text changes must go in as a QStringView).
    template <qsizetype N> LogPart(const char16_t (&text)[N]) : text_(text, N - 1), kind_(Kind::Literal) {}
    template <typename T,
              std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, bool>,
                               bool> = true>
    LogPart(T number) : number_(qint64(number)), kind_(Kind::Number)
    {
    }

    Kind kind() const { return kind_; }
    QStringView text() const { return text_; }
    qint64 number() const { return number_; }

private:
    QStringView text_;
    qint64 number_ = 0;
    Kind kind_ = Kind::Text;
};

// Where the log goes unless replaced: $XDG_STATE_HOME/quillet, or
// ~/.local/state/quillet when that variable is unset or not absolute; no
// trailing "/". Made with mode 0700 (missing parents too) on first use.
QString defaultLogFolder();
// The fixed folder of the log files, ending in "/"; defaultLogFolder() unless replaced.
QString logFolder();
// Replaces the fixed folder (tests, quillet-cli --log-folder); empty restores the default.
void setLogFolder(const QString& folder);

// Appends line + CR LF to logFolder() + the file-name part of path (the text
// after its last "/", "\" or ":"), opening and closing the file. A missing
// folder is made (0700). Throws platform::Error naming the cause as the
// platform words it ("File access denied", "Disk full" or "I/O error %d"),
// followed by ": " and the log file's path.
void WriteLog(const QString& path, const QString& line);

// "log" + yyyyMMdd + ".txt".
QString logFileName(const QDate& date);

// The stamp that ends every line: the date as yyyy/M/d (a Chinese system's
// short date, whatever the locale), a blank, H:mm:ss.
QString logTimeStamp(const QDateTime& when);

// The lines of one export, in the log folder's logFileName(day), the day taken
// anew for each line from the clock, so a run past midnight goes on in the
// next day's file; what does not change between lines (the day's path, the
// stamp within one second) is kept. The day's file stays
// open (O_APPEND) while its name stays the same; it is opened again when the
// day or the folder changes or after a write failed.
class ExportLog {
public:
    ExportLog();
    // Appends text + the time stamp; throws as WriteLog does.
    void write(const QString& text);
    // The same for the text the parts make together.
    void write(std::initializer_list<LogPart> parts);
    // The file the last line went (or was meant) to.
    QString filePath() const;
    // How many lines could not be written so far.
    int failures() const { return failures_; }
    // The system clock (milliseconds since the epoch) when the last line was
    // formed, whatever clock its stamp came from.
    qint64 lastLineMs() const { return lineMs_; }

private:
    void refresh(const QDateTime& when);

    QDate day_;
    int folderGeneration_ = -1;
    QString dateText_;
    QByteArray file_;        // the day's file, local 8-bit path
    qint64 second_ = -1;     // the stamp below belongs to this second
    qint64 utcSecond_ = -1;  // the system clock's second the stamp was taken in
    qint64 lineMs_ = 0;      // the system clock when the last line was formed
    QByteArray stamp_;       // the stamp in code page 936
    // The stamp and CR LF once more, kept in the object (beside the rest the
    // next line needs) in a block copied whole: the line ends with it.
    static constexpr qsizetype kEndRoom = 64;
    std::array<char, kEndRoom> end_{};
    qsizetype endSize_ = -1;       // -1: the stamp is too long for end_
    std::vector<char> line_;       // room for the line being written; it serves every line
    platform::FileDescriptor fd_;  // the day's file while it is open
    bool reopen_ = false;          // file_ has changed since fd_ was opened
    int failures_ = 0;
};

}  // namespace exporting
