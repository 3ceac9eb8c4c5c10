// The main window: start state, loading, saving, the closing guard and command availability.
#include <QAction>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

#include "app_test_support.h"
#include "form1.h"
#include "globals.h"
#include "scripteddialogs.h"

using namespace vendrix_win;
using namespace vendrix_app_test;

class test_form1 : public QObject {
    Q_OBJECT
private slots:
    void init() { reset_globals(); }

    void start_state()
    {
        Form1 window;
        for (int i = 0; i < 256; ++i)
            QVERIFY(g_finalBitmap.i_palette.is_open(i));
        QCOMPARE(window.i_colorIndexNumber->value(), 0);
        QVERIFY(!window.i_reduceColorsButton->isEnabled());
        QVERIFY(!window.i_menuActionsReduceColors->isEnabled());
        QVERIFY(!window.i_saveButton->isEnabled());
        QVERIFY(!window.i_menuFileSave->isEnabled());
        QVERIFY(window.i_menuOptionsSimultaneousScrolling->isChecked());
        QVERIFY(!window.i_pickerButton->isChecked());
        QVERIFY(!window.i_menuActionsColorPicker->isChecked());
        QCOMPARE(window.windowTitle(), QStringLiteral("Vendrix"));
    }
};

QTEST_MAIN(test_form1)
#include "test_form1.moc"
