#include "dasserverprocess.h"
#include <QDeadlineTimer>
#include <QRegularExpression>

#ifndef QUILLET_DAS_SERVER
#error "QUILLET_DAS_SERVER must name the quillet-das-server program"
#endif

QString DasServerProcess::program() { return QStringLiteral(QUILLET_DAS_SERVER); }

DasServerProcess::DasServerProcess(const QString& dataDir, const QStringList& options)
    : process_(std::make_unique<QProcess>())
{
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(program(), QStringList{dataDir, QStringLiteral("--port"), QStringLiteral("0")} + options);
    if (!process_->waitForStarted(10000)) {
        error_ = QStringLiteral("%1 did not start: %2").arg(program(), process_->errorString());
        return;
    }
    // The one line the server prints once it listens.
    static const QRegularExpression line(
        QStringLiteral("^quillet-das-server listening on (https?://127\\.0\\.0\\.1:(\\d+))\\s*$"));
    QByteArray out;
    const QDeadlineTimer deadline(30000);
    while (!out.contains('\n') && !deadline.hasExpired()) {
        if (!process_->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())))
            && process_->state() == QProcess::NotRunning)
            break;
        out += process_->readAllStandardOutput();
    }
    if (!out.contains('\n')) {
        process_->waitForFinished(100);
        error_ = QStringLiteral("%1 did not say its port (exit code %2, output \"%3\")")
                     .arg(program())
                     .arg(process_->exitCode())
                     .arg(QString::fromUtf8(out));
        stop();
        return;
    }
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(out.left(out.indexOf('\n'))));
    if (!m.hasMatch()) {
        error_ = QStringLiteral("%1 printed \"%2\" instead of its port").arg(program(), QString::fromUtf8(out));
        stop();
        return;
    }
    url_ = m.captured(1);
    port_ = m.captured(2).toInt();
}

DasServerProcess::~DasServerProcess() { stop(); }

void DasServerProcess::stop()
{
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    process_->terminate();
    if (!process_->waitForFinished(5000)) {
        process_->kill();
        process_->waitForFinished(5000);
    }
}
