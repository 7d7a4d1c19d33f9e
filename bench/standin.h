#pragma once
// The DAS stand-in (quillet-das-server, built beside this program) on a free
// port of 127.0.0.1, answering each request delayMs late; stopped when it goes.
#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

namespace bench {

class StandIn {
public:
    StandIn(const QString& dataDir, int delayMs)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/quillet-das-server"),
                       {dataDir, "--port", "0", "--delay-ms", QString::number(delayMs)});
        QByteArray out;
        while (!out.contains('\n') && process_.waitForReadyRead(30000))
            out += process_.readAllStandardOutput();
        const auto m = QRegularExpression(QStringLiteral("listening on (\\S+)")).match(QString::fromUtf8(out));
        if (m.hasMatch())
            url_ = m.captured(1);
    }
    ~StandIn()
    {
        process_.terminate();
        if (!process_.waitForFinished(5000))
            process_.kill();
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    const QString& url() const { return url_; }

private:
    QProcess process_;
    QString url_;
};

}  // namespace bench
