/*
 * Tests the step-enabling rules applyPathChanged and applyStepDone on a RecordingWindow. One table
 * maps strings of events to the set of steps enabled afterwards; the other test records the order
 * of every enable and disable switch while steps 1 to 5 complete in turn.
 */
#include "RecordingWindow.h"
#include "StepSequence.h"

#include <QtTest>

// Events: 'p' is a change of the path text, a digit is that step done.
class TestStepSequence : public QObject {
    Q_OBJECT
private slots:
    // Traced for "p123p": the path enables {1}; 1 gives {2}; 2 gives {1,3}; 3 gives {4}; a new
    // path adds 1, giving {1,4}.
    void enabledSetFollowsEvents_data() {
        QTest::addColumn<QString>("events");
        QTest::addColumn<QString>("enabledAfter");
        QTest::newRow("fresh window") << ""
                                      << "";
        QTest::newRow("path typed") << "p"
                                    << "1";
        QTest::newRow("every keystroke") << "ppp"
                                         << "1";
        QTest::newRow("Passo 1") << "p1"
                                 << "2";
        QTest::newRow("Passo 2") << "p12"
                                 << "13";
        // Redoing Passo 1 after Passo 2 drops both 1 and 3 and leaves only 2.
        QTest::newRow("Passo 1 again after Passo 2") << "p121"
                                                     << "2";
        QTest::newRow("Passo 3") << "p123"
                                 << "4";
        QTest::newRow("path changed after Passo 3") << "p123p"
                                                    << "14";
        QTest::newRow("Passo 4") << "p1234"
                                 << "5";
        QTest::newRow("Passo 5") << "p12345"
                                 << "";
        // After Passo 4, {5} holds; a path change adds 1, and Passo 1 then gives {2,5}, so step 5
        // stays on.
        QTest::newRow("start over after Passo 4") << "p1234p1"
                                                  << "25";
    }
    void enabledSetFollowsEvents() {
        QFETCH(QString, events);
        QFETCH(QString, enabledAfter);
        RecordingWindow window;
        // A digit event becomes its number through digitValue, so '3' marks step 3 done.
        for (const QChar event : events) {
            if (event == u'p')
                applyPathChanged(window);
            else
                applyStepDone(window, event.digitValue());
        }
        QCOMPARE(window.enabledSteps(), enabledAfter);
    }

    void flagsAreSwitchedInOrder() {
        // A window that records the order of the switches.
        struct OrderWindow : RecordingWindow {
            QStringList switches;
            // Records the switch, then forwards it so the base window still tracks the enabled
            // set.
            void setStepEnabled(int step, bool on) override {
                switches << QStringLiteral("%1%2").arg(step).arg(on ? "+" : "-");
                RecordingWindow::setStepEnabled(step, on);
            }
        } window;
        for (int step = 1; step <= 5; ++step)
            applyStepDone(window, step);
        // Grouped by step: 1 gives 1- 2+ 3-; 2 gives 1+ 2- 3+; 3 gives 1- 3- 4+; 4 gives 4- 5+; 5
        // gives 5-.
        QCOMPARE(window.switches, QStringList({"1-", "2+", "3-", "1+", "2-", "3+", "1-", "3-", "4+",
                                               "4-", "5+", "5-"}));
    }
};

QTEST_APPLESS_MAIN(TestStepSequence)
#include "test_step_sequence.moc"
