#pragma once
// What the window's database transfer tests share: a working folder with a copy of Data/ and a
// "tree" folder to list, dialogs the test answers, and a big table made at run time.
#include "shippedcatalogue.h"
#include "app/dialogs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <cstring>
#include <optional>

namespace {

const QString kFixtures = QStringLiteral(ZORVIK_FIXTURES);

class ScriptedDialogs final : public app::Dialogs {
public:
    QStringList folders;
    QString saveAs;
    QStringList messages, errors;

    QStringList openFiles(QWidget *, const app::OpenDialog &) override { return {}; }
    void message(QWidget *, const QString &text) override { messages << text; }
    void error(QWidget *, const QString &text) override { errors << text; }
    void preview(QWidget *, const report::Layout &) override {}
    void closePreview() override {}
    QString openFolder(QWidget *, const QString &) override { return folders.isEmpty() ? QString() : folders.takeFirst(); }
    QString saveFile(QWidget *, const QString &, const QString &, const QString &) override { return saveAs; }
    // The connection dialog: each time given the fields it would show, answers `connection`.
    std::optional<app::PostgresConnection> connection;
    QList<app::PostgresConnection> offered;
    std::optional<app::PostgresConnection> postgresConnection(QWidget *, const app::PostgresConnection &initial) override
    {
        offered << initial;
        return connection;
    }
};

class Workspace {
public:
    Workspace()
    {
        QDir::setCurrent(dir_.path());
        QDir().mkpath("Data");
        for (const char *file : {"ZORMain.dbf", "ZORMAIN.MDX", "ZORDet.dbf", "ZORDET.MDX"}) {
            const QString target = QStringLiteral("Data/") + QLatin1String(file);
            QFile::copy(shippedCatalogue() + QLatin1String(file), target);
            QFile::setPermissions(target, QFile::permissions(target) | QFile::WriteOwner);
        }
        QDir().mkpath("tree");
    }
    ~Workspace() { QDir::setCurrent(previous_); }
    QString path(const QString &name) const { return dir_.filePath(name); }
    void put(const QString &fixture, const QString &to) const { QFile::copy(kFixtures + u'/' + fixture, path(to)); }

private:
    QString previous_ = QDir::currentPath();
    QTemporaryDir dir_;
};

// A dBASE III table of `records` records with one character field NAME C(20).
inline void writeBigTable(const QString &path, int records)
{
    QByteArray out(32, '\0');
    out[0] = 0x03;
    out[1] = 124; out[2] = 1; out[3] = 1;
    std::memcpy(out.data() + 4, &records, 4);
    const uint16_t headerLength = 32 + 32 + 1, recordLength = 1 + 20;
    std::memcpy(out.data() + 8, &headerLength, 2);
    std::memcpy(out.data() + 10, &recordLength, 2);
    QByteArray field(32, '\0');
    std::memcpy(field.data(), "NAME", 4);
    field[11] = 'C';
    field[16] = 20;
    out += field;
    out += '\x0D';
    for (int i = 0; i < records; ++i)
        out += QByteArray(" ") + QByteArray::number(i).leftJustified(20, ' ');
    out += '\x1A';
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(out);
}

inline QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Triggers `action` and presses Отмена in the progress window of the move it starts (a move of
// big.dbf) once that window shows. True when it showed.
inline bool triggerAndCancel(QAction *action)
{
    bool sawWindow = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            dialog && dialog->isVisible() && !sawWindow) {
            sawWindow = true;
            QVERIFY(dialog->labelText().contains(QStringLiteral("big.dbf")));
            QTest::mouseClick(dialog->findChild<QPushButton *>(), Qt::LeftButton);
        }
    });
    look.start(20);
    action->trigger();
    look.stop();
    return sawWindow;
}

} // namespace
