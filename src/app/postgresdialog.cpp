/*
 * Builds the PostgreSQL connection form from an initial connection and reads it back as a
 * PostgresConnection. The edits are owned by the dialog; the password field always starts empty
 * and echoes dots. The Перенести button is enabled only while the schema field holds non-space
 * text, rechecked on each edit, and connection() trims every field except the password.
 */
#include "app/postgresdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace app {

PostgresDialog::PostgresDialog(const PostgresConnection &initial, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Перенести в базу PostgreSQL"));
    auto field = [this](const QString &text, const QString &placeholder) {
        // Each edit is parented to the dialog, which deletes it with itself.
        auto *edit = new QLineEdit(text, this);
        edit->setPlaceholderText(placeholder);
        return edit;
    };
    host = field(initial.host, QStringLiteral("имя, адрес или папка сокета"));
    port = field(initial.port, QStringLiteral("5432"));
    // The validator accepts 1 to 65535 and lets partial input stand while typing, so the field may
    // stay empty and the port is left to libpq.
    port->setValidator(new QIntValidator(1, 65535, port));
    database = field(initial.database, QStringLiteral("как имя пользователя"));
    user = field(initial.user, QStringLiteral("как в системе"));
    password = field(QString(), QStringLiteral("из PGPASSWORD или ~/.pgpass"));
    password->setEchoMode(QLineEdit::Password);
    // An empty initial schema falls back to public, so the button starts enabled.
    schema = field(initial.schema.isEmpty() ? QStringLiteral("public") : initial.schema, QString());
    replace = new QCheckBox(QStringLiteral("Заменить таблицы с теми же именами"), this);
    replace->setChecked(initial.replace);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Сервер:"), host);
    form->addRow(QStringLiteral("П&орт:"), port);
    form->addRow(QStringLiteral("&База данных:"), database);
    form->addRow(QStringLiteral("По&льзователь:"), user);
    form->addRow(QStringLiteral("Па&роль:"), password);
    form->addRow(QStringLiteral("С&хема:"), schema);
    auto *hint = new QLabel(QStringLiteral("Пустые поля libpq заполнит сам: из PGHOST, PGPORT, PGDATABASE, PGUSER "
                                           "и PGPASSWORD или ~/.pgpass."),
                            this);
    hint->setWordWrap(true);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Перенести"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Отмена"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Tables go into a schema that is named.
    auto schemaNamed = [this] { buttons->button(QDialogButtonBox::Ok)->setEnabled(!schema->text().trimmed().isEmpty()); };
    connect(schema, &QLineEdit::textChanged, this, schemaNamed);
    // Run once now so the button's state matches the initial schema before any edit.
    schemaNamed();

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(replace);
    layout->addWidget(hint);
    layout->addWidget(buttons);
    (initial.host.isEmpty() ? host : password)->setFocus();
}

PostgresConnection PostgresDialog::connection() const
{
    PostgresConnection c;
    c.host = host->text().trimmed();
    c.port = port->text().trimmed();
    c.database = database->text().trimmed();
    c.user = user->text().trimmed();
    // The password is taken as typed: spaces at its ends are kept, unlike the other fields.
    c.password = password->text();
    c.schema = schema->text().trimmed();
    c.replace = replace->isChecked();
    return c;
}

} // namespace app
