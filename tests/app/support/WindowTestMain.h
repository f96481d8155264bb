#pragma once

#include <QApplication>
#include <QByteArray>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Keeps the window's settings store in a folder of its own for the whole
// test process: XDG_CONFIG_HOME must point there before the application
// object exists and before anything opens a QSettings.
class WindowTestEnvironment final
{
public:
    WindowTestEnvironment() { qputenv("XDG_CONFIG_HOME", m_ConfigHome.path().toLocal8Bit()); }

    // The names that identify the settings store, as start-up registers them.
    static void registerApplication()
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Tarnwell Software"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("tarnwellsoftware.com"));
        QCoreApplication::setApplicationName(QStringLiteral("Varnix"));
    }

    // The window's store, as the window opens it.
    static std::unique_ptr<QSettings> store()
    {
        return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                           QCoreApplication::organizationDomain(),
                                           QCoreApplication::applicationName());
    }

private:
    QTemporaryDir m_ConfigHome;
};

// A test main whose window tests cannot touch the user's settings.
#define VARNIX_WINDOW_TEST_MAIN(TestClass)                                                         \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        WindowTestEnvironment environment;                                                         \
        QApplication application(argc, argv);                                                      \
        WindowTestEnvironment::registerApplication();                                              \
        TestClass test;                                                                            \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
