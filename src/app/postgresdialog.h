#pragma once
// The connection dialog of «Перенести в базу PostgreSQL…»: server, port, database, user,
// password (shown as dots, never kept), schema, and whether tables of the same names are
// replaced.
#include "app/postgresconnection.h"

#include <QDialog>

class QCheckBox;
class QDialogButtonBox;
class QLineEdit;

namespace app {

class PostgresDialog final : public QDialog {
    Q_OBJECT
public:
    // The fields as `initial` gives them (the last connection, its password left out).
    explicit PostgresDialog(const PostgresConnection &initial, QWidget *parent = nullptr);

    // The fields as they stand.
    PostgresConnection connection() const;

    QLineEdit *host, *port, *database, *user, *password, *schema;
    QCheckBox *replace;
    QDialogButtonBox *buttons;
};

} // namespace app
