// Quillet: browses Domino and Notes databases and exports views to Excel.
// `quillet FILE` opens FILE as 打开文件 does.
#include "app/application.h"
#include "app/guard.h"
#include "app/mainwindow.h"
#include "app/qtprompts.h"
#include "app/windowsettings.h"
#include "domino/dominointerface.h"
#include "domino/installation.h"
#include "platform/keyring.h"
#include "platform/registry.h"
#include "platform/secrets.h"
#include <QCommandLineParser>
#include <QFileInfo>
#include <QScreen>
#include <QTimer>
#include <memory>

int main(int argc, char** argv)
{
    // The password of system.ini and the connection dialog lives in this process.
    platform::keepSecretsOutOfCoreDumps();
    app::QuilletApplication application(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Quillet: 浏览Domino和Notes数据库，把视图导出为Excel工作簿"));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("打开的数据库文件(.nsf、.ntf、.dxl、.xml)"),
                                 QStringLiteral("[FILE]"));
    parser.process(application);
    const QStringList files = parser.positionalArguments();

    app::QtPrompts prompts;
    platform::setPrompts(&prompts);
    platform::setKeyring(&platform::secretServiceKeyring());
    // The window's data directory is its setting; one given for a run of
    // quillet-cli must not reach the component behind the window's tree.
    qunsetenv(domino::kDataDirVariable);
    const domino::Installation installation = domino::locateInstallation(QCoreApplication::applicationDirPath());
    platform::setMachineHivePath(installation.hive);
    // A registry that cannot be made or read is reported by the window as it
    // starts (the probes find no installation), not here.
    app::runGuarded([&] {
        domino::prepareInstallation(installation);
        prompts.setOpenFolder(domino::DominoDataPath());
    });

    int result = 0;
    {
        auto window = std::make_unique<TfrmMain>();
        window->setInstallation(installation);
        app::WindowSettings& kept = window->windowSettings();
        // The dialogs start in the folders the user last used.
        if (!kept.openFolder().isEmpty())
            prompts.setOpenFolder(kept.openFolder());
        prompts.setSaveFolder(kept.saveFolder());
        if (window->restoreKeptGeometry())
            window->show();
        else
            window->showMaximized();
        // Without a window manager nobody carries out the maximise request
        // (a bare X server, a kiosk session): fill the screen ourselves then.
        QTimer::singleShot(300, window.get(), [w = window.get()] {
            const QRect screen = w->screen()->availableGeometry();
            if (w->isMaximized() && w->frameGeometry().width() < screen.width())
                w->setGeometry(screen);
        });
        if (!files.isEmpty()) {
            const QString file = QFileInfo(files.first()).absoluteFilePath();
            // Once the window has started (and, on first start, has its data directory).
            QTimer::singleShot(0, window.get(), [w = window.get(), file] {
                if (w->Session)
                    app::runGuarded([w, file] { w->openDatabaseFile(file); });
            });
        }
        result = application.exec();
        kept.setOpenFolder(prompts.openFolder());
        kept.setSaveFolder(prompts.saveFolder());
    }
    platform::setPrompts(nullptr);
    platform::setKeyring(nullptr);
    return result;
}
