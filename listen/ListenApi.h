// The boundary between the window and the listening module. The module is
// built with the program from the same sources, so C++ types may cross it;
// the symbol's name carries a version all the same, so that a module left
// over from an older build is refused instead of called wrongly.
#pragma once

class QDialog;
class QWidget;

namespace keyquill {
struct PracticeText;
}

// Makes the listening dialog for text, owned by parent. The caller shows it.
using ListenDialogFactory = QDialog *(*)(QWidget *parent, const keyquill::PracticeText &text);

#define KEYQUILL_LISTEN_FACTORY_SYMBOL "keyquill_listen_dialog_v1"
