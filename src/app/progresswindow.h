#pragma once
// The pieces the window's progress windows share.
#include <QString>

#include <memory>
#include <string>

class QProgressDialog;
class QWidget;

namespace app {

// A progress window with Отмена, shown now: modal to the whole application, so that only it
// takes input while the work runs, and kept up (not reset, not closed) when it reaches `maximum`.
std::unique_ptr<QProgressDialog> showCancellableProgress(QWidget *parent, int maximum);

// "Таблица 3 из 10: name" for table `index` (0-based) of `count`.
QString tableOfCount(int index, int count, const std::string &name);

} // namespace app
