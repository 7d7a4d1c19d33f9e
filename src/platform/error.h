#pragma once
// Errors travel as exceptions that carry their own text; handlers show a
// fixed prefix followed by text(), or hand the error to the central report.
#include <QString>
#include <exception>

namespace platform {

class Error : public std::exception {
public:
    explicit Error(QString text);
    ~Error() override;
    const QString& text() const noexcept { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
};

// The text of any caught exception: an Error's own text, else what() read in
// the locale's encoding (the standard library's and other libraries' texts).
QString errorText(const std::exception& e);

// The system's wording of an errno value, in the locale's language, as
// strerror gives it (Qt's own English words for a few values are not used).
QString errnoText(int code);

}  // namespace platform
