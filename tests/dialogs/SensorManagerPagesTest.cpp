// The sensor manager's settings pages: a sensor's options, limits and actuators, a switch's
// output, a port's bits and address.

#include "SensorManagerFixture.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

namespace vantrel::dialogs {
namespace {

using ::testing::ElementsAre;

// Settings are planted first and the page is loaded afterwards, since SelectNode fills the
// controls from the record and Apply carries them back to the record and the chip.
TEST_F(ManagerTest, SensorPageShowsTheRecordAndApplyWritesIt) {
    auto& F = Found(2);
    TSensorInfo* S = TempLst.Items(1);
    onewire::TSimThermometer& Chip = SimSensorOf(S);
    TempLst.WriteLimits(S, {30, -5});
    TempLst.ReadScratchpad(S);
    // 2 is the log bit alone, hence the one ticked box of the three below. With signal and sound
    // added the word becomes 7, the three low bits.
    Word(S, dv::swOptions) = 2;
    F.SelectNode(S);

    EXPECT_EQ(F.OptionSensor->currentWidget(), F.TempPage);
    EXPECT_EQ(F.HelpContext(), 19);
    EXPECT_EQ(F.MaxLabel->text().toStdString(), "t (°C)");
    EXPECT_EQ(F.MaxTEdit->value(), 30);
    EXPECT_EQ(F.MinTEdit->value(), -5);
    EXPECT_EQ(F.THByte->text().toStdString(), "TH: 30");
    // The chip holds a limit as one signed byte, shown here unsigned: -5 is 256 - 5 = 251.
    EXPECT_EQ(F.TLByte->text().toStdString(), "TL: 251");
    EXPECT_EQ(F.SerialID->text().toStdString(), S->SerialID);
    EXPECT_FALSE(F.SignalOn->isChecked());
    EXPECT_TRUE(F.LogOn->isChecked());
    EXPECT_FALSE(F.SoundOn->isChecked());
    EXPECT_TRUE(F.ApplyBtn->isEnabled());
    EXPECT_EQ(F.ISMax->currentText().toStdString(), "Нет");

    F.SignalOn->setChecked(true);
    F.SoundOn->setChecked(true);
    // This box has no bit in the options word: it lands in Enabled, and the word still reaches 7
    // with it unticked.
    F.SensorOn->setChecked(false);
    F.MaxTEdit->setValue(40);
    F.MinTEdit->setValue(10);
    F.ApplyBtnClick();
    EXPECT_EQ(Word(S, dv::swOptions), 7);
    EXPECT_FALSE(S->Enabled);
    EXPECT_EQ(Chip.EepromTH, 40);
    EXPECT_EQ(Chip.EepromTL, 10);
    EXPECT_EQ(F.MaxTEdit->value(), 40);
    EXPECT_THAT(Infos, ElementsAre(QStringLiteral("Изменения сохранены")));
    EXPECT_THAT(Journal(), ElementsAre("Изменены параметры датчика|" + S->Name));

    // OK applies without a box and closes.
    F.MaxTEdit->setValue(45);
    F.OkBtnClick();
    EXPECT_EQ(Chip.EepromTH, 45);
    EXPECT_EQ(Infos.size(), 1u);
    EXPECT_EQ(F.result(), QDialog::Accepted);
}

// A code of 0 means no actuator, a small number is a switch's position counted from 1, and a port
// is its address times 1000 plus the bit. The owners kept in a switch are sensor positions counted
// from 1, with -1 for nobody.
TEST_F(ManagerTest, ActuatorChoicesBecomeCodesAndOwners) {
    auto& F = Found(2, 1);
    TSensorInfo* A = TempLst.Items(0);
    TSensorInfo* B = TempLst.Items(1);
    TSensorInfo* Sw = SwLst.Items(0);
    TSensorInfo* Lpt1 = PortLst.Items(0);

    F.SelectNode(B);
    F.ISMax->setCurrentIndex(ComboIndexOf(F.ISMax, "LPT1"));
    F.ChangeComboState(F.ISMax);
    EXPECT_EQ(F.TypeMax->text().toStdString(), "Порт");
    EXPECT_TRUE(F.BitMax->isEnabled());
    F.BitMax->setValue(5);
    F.ISMin->setCurrentIndex(ComboIndexOf(F.ISMin, Sw->Name.c_str()));
    F.ChangeComboState(F.ISMin);
    EXPECT_EQ(F.TypeMin->text().toStdString(), "Эл.ключ");
    EXPECT_FALSE(F.BitMin->isEnabled());
    F.ApplyBtnClick();
    // LPT1 is at 0x378 = 888, so bit 5 gives 888005.
    EXPECT_EQ(Word(B, dv::swMaxAction), 888 * 1000 + 5);
    EXPECT_EQ(B->MaxActuator, Lpt1);
    EXPECT_EQ(Word(B, dv::swMinAction), 1);
    EXPECT_EQ(B->MinActuator, Sw);
    EXPECT_EQ(Word(Sw, dv::swMinOwner), 2);

    // Shown again as chosen.
    F.SelectNode(A);
    // Going to A and back makes the page reload from the stored codes, so 888005 has to be split
    // into LPT1 and bit 5 again.
    F.SelectNode(B);
    EXPECT_EQ(F.ISMax->currentText().toStdString(), "LPT1");
    EXPECT_EQ(F.BitMax->value(), 5);
    EXPECT_EQ(F.ISMin->currentText().toStdString(), Sw->Name);

    // A takes the switch over; B letting go of it afterwards leaves it with A.
    F.SelectNode(A);
    F.ISMin->setCurrentIndex(ComboIndexOf(F.ISMin, Sw->Name.c_str()));
    F.ApplyBtnClick();
    EXPECT_EQ(Word(Sw, dv::swMinOwner), 1);
    F.SelectNode(B);
    F.ISMin->setCurrentIndex(0);
    F.ApplyBtnClick();
    EXPECT_EQ(Word(B, dv::swMinAction), 0);
    EXPECT_EQ(B->MinActuator, nullptr);
    // Letting go clears the owner just when it is the sensor letting go. B is number 2 and the
    // owner is 1, so it stays; A's own release below then gives -1.
    EXPECT_EQ(Word(Sw, dv::swMinOwner), 1);
    F.SelectNode(A);
    F.ISMin->setCurrentIndex(0);
    F.ApplyBtnClick();
    EXPECT_EQ(Word(Sw, dv::swMinOwner), -1);
}

// 0x90 * 1000 + 3 is 144003, and no port in the list is at address 144. Selecting the node is
// enough to set the code to 0, with no Apply.
TEST_F(ManagerTest, PortCodeOfAMissingPortShowsNone) {
    auto& F = Found(1);
    TSensorInfo* S = TempLst.Items(0);
    Word(S, dv::swMaxAction) = 0x90 * 1000 + 3;
    F.SelectNode(S);
    EXPECT_EQ(F.ISMax->currentIndex(), 0);
    EXPECT_EQ(Word(S, dv::swMaxAction), 0);
    EXPECT_FALSE(F.BitMax->isEnabled());
    EXPECT_TRUE(F.TypeMax->text().isEmpty());
}

TEST_F(ManagerTest, OutOfBoundsValuesAreRefusedWithTheirBoxes) {
    TempLst.SetTempFormat(dv::tfKelvin);
    auto& F = Found(1);
    TSensorInfo* S = TempLst.Items(0);
    F.SelectNode(S);
    EXPECT_EQ(F.MaxLabel->text().toStdString(), "t (°K)");
    const int Th = F.MaxTEdit->value();
    // Limits are stored in Celsius and shown with 273 added: 75 + 273 = 348. The bounds 218 and
    // 398 are likewise -55 and 125 °C.
    EXPECT_EQ(Th, 348); // 75 °C

    // 398 is the upper bound itself and passes; 399 is the first value refused.
    F.MaxTEdit->setValue(398);
    EXPECT_TRUE(F.MaxTEdit->CheckBounds());
    F.MaxTEdit->setValue(399);
    EXPECT_FALSE(F.MaxTEdit->CheckBounds());
    F.MinTEdit->setValue(217);
    EXPECT_FALSE(F.MinTEdit->CheckBounds());
    ASSERT_EQ(Errors.size(), 2u);
    EXPECT_EQ(Errors[0].toStdString(), "Макс. t 399°K вне пределов (218°K .. 398°K)");
    EXPECT_EQ(Errors[1].toStdString(), "Мин. t 217°K вне пределов (218°K .. 398°K)");
    // A refused value is replaced by the last stored one, here 348, and 343 for the minimum of 70
    // °C.
    EXPECT_EQ(F.MaxTEdit->value(), Th);
    EXPECT_EQ(F.MinTEdit->value(), 343);

    Word(S, dv::swMaxAction) = 888 * 1000 + 6;
    F.SelectNode(S);
    // The bit box takes 9 as typed; it is CheckBounds that refuses it and puts back 6, the bit in
    // code 888006.
    F.BitMax->setValue(9);
    EXPECT_FALSE(F.BitMax->CheckBounds());
    EXPECT_EQ(Errors.at(2).toStdString(),
              "Исп.ус-во \"LPT1\"\r\n Неверный бит \"9\" (биты от 0 до 7)");
    EXPECT_EQ(F.BitMax->value(), 6);

    // OK writes nothing while a limit is out of bounds, and the manager stays open.
    F.MaxTEdit->setValue(400);
    F.OkBtnClick();
    EXPECT_EQ(Errors.size(), 4u);
    EXPECT_EQ(SimSensorOf(S).EepromTH, 75);
    EXPECT_NE(F.result(), QDialog::Accepted);
}

// A read that gets no answer leaves the limits unknown. The field is then empty and disabled, yet
// still passes CheckBounds, so it does not block Apply.
TEST_F(ManagerTest, SensorWithoutValidLimitsKeepsTheLimitsInIt) {
    auto& F = Found(1);
    TSensorInfo* S = TempLst.Items(0);
    onewire::TSimThermometer& Chip = SimSensorOf(S);
    Chip.Absent = true;
    TempLst.ReadScratchpad(S);
    F.SelectNode(S);
    EXPECT_FALSE(F.MaxTEdit->isEnabled());
    EXPECT_TRUE(F.MaxTEdit->IsEmpty());
    EXPECT_TRUE(F.MaxTEdit->CheckBounds());
    F.ApplyBtnClick();
    EXPECT_TRUE(Infos.empty());
    EXPECT_EQ(TableRebuilds, 1);
    // Back on the bus: Apply reads it again instead of writing empty limits into it.
    Chip.Absent = false;
    F.ApplyBtnClick();
    EXPECT_EQ(Chip.EepromTH, 75);
    EXPECT_EQ(Chip.EepromTL, 70);
    EXPECT_TRUE(F.MaxTEdit->isEnabled());
    EXPECT_EQ(F.MaxTEdit->value(), 75);
}

// A click on this page acts on the chip directly, so Apply stays disabled. The light is red with
// the output off and the line high, blue with the output on and gray when the switch cannot be
// read.
TEST_F(ManagerTest, SwitchPageSwitchesAtOnce) {
    auto& F = Found(0, 1);
    TSensorInfo* Sw = SwLst.Items(0);
    onewire::TSimSwitch& Chip = SimSwitchOf(Sw);
    F.SelectNode(Sw);
    EXPECT_EQ(F.OptionSensor->currentWidget(), F.SwPage);
    EXPECT_EQ(F.HelpContext(), 20);
    EXPECT_FALSE(F.ApplyBtn->isEnabled());
    EXPECT_EQ(F.Switch->text().toStdString(), "Выключен");
    EXPECT_EQ(F.Led->GetColor(), QColor(Qt::red)); // line held high from outside

    F.Switch->click();
    EXPECT_TRUE(Chip.Output);
    EXPECT_EQ(Word(Sw, dv::swManualState), 1);
    EXPECT_EQ(F.Switch->text().toStdString(), "Включен");
    EXPECT_EQ(F.Led->GetColor(), QColor(Qt::blue));
    F.Switch->click();
    EXPECT_FALSE(Chip.Output);
    EXPECT_EQ(Word(Sw, dv::swManualState), 0);

    Chip.Absent = true;
    // Selecting the node again reads the switch anew, which is when its absence is noticed. The
    // error text is compared before another call can replace the list's last error.
    F.SelectNode(Sw);
    EXPECT_EQ(F.ErrLabel->text(),
              QString::fromStdString("ОШИБКА : " + dv::ErrorText(SwLst.GetLastError())));
    EXPECT_FALSE(F.Switch->isEnabled());
    EXPECT_EQ(F.Switch->text().toStdString(), "Недоступно");
    EXPECT_EQ(F.Led->GetColor(), QColor(Qt::gray));
}

// A bit counts as on when its line is low: 0xFE on the port shows as 01, with bit 0 ticked.
TEST_F(ManagerTest, PortPageShowsBitsInvertedAndSetsThemByHand) {
    auto& F = Make();
    TSensorInfo* Lpt1 = PortLst.Items(0);
    Port.WriteByte(0x378, 0xFE);
    F.SelectNode(Lpt1);
    EXPECT_EQ(F.OptionSensor->currentWidget(), F.PortPage);
    EXPECT_EQ(F.HelpContext(), 26);
    EXPECT_EQ(F.AdrPort->text().toStdString(), "378");
    EXPECT_EQ(F.ValuePort->text().toStdString(), "01");
    for (int K = 0; K < 8; ++K)
        EXPECT_EQ(F.Bits[static_cast<size_t>(K)]->isChecked(), K == 0) << K;
    // Unticking bit 0 raises its line, 0xFE to 0xFF; ticking bit 7 then lowers that one, to 0x7F,
    // and the inverse of that is 80.
    F.Bits[0]->click();
    EXPECT_EQ(Port.ReadByte(0x378), 0xFF);
    F.Bits[7]->click();
    EXPECT_EQ(Port.ReadByte(0x378), 0x7F);
    EXPECT_EQ(F.ValuePort->text().toStdString(), "80");
    EXPECT_EQ(EventLog.Count(), 0);
}

TEST_F(ManagerTest, PortAddressChangeMovesTheSensorCodes) {
    auto& F = Found(1);
    TSensorInfo* S = TempLst.Items(0);
    TSensorInfo* User = PortLst.AddPort("I/O Port_0", 0x80, 8);
    F.RecreateTree(false);
    // 0x80 is 128, so this is bit 5 of the user port; the next code is bit 1 of LPT1 and must not
    // move.
    Word(S, dv::swMaxAction) = 128 * 1000 + 5;
    Word(S, dv::swMinAction) = 888 * 1000 + 1;
    F.SelectNode(User);
    EXPECT_TRUE(F.AdrPort->isEnabled());

    // Taken by LPT2: refused, nothing stored.
    F.AdrPort->setText("278");
    EXPECT_FALSE(F.AdrPortExitStart());
    F.ApplyBtnClick();
    // One comes from leaving the field and one from Apply, which checks the address again.
    EXPECT_EQ(Errors.size(), 2u);
    EXPECT_EQ(Errors[0].toStdString(), "Данный адрес: $278\r\n принадлежит порту:LPT2");
    EXPECT_EQ(Word(User, dv::swAddress), 0x80);
    EXPECT_TRUE(Infos.empty());

    F.AdrPort->setText("300");
    EXPECT_TRUE(F.AdrPortExitStart());
    F.ApplyBtnClick();
    EXPECT_EQ(Word(User, dv::swAddress), 0x300);
    // 0x300 is 768. The address part moves and bit 5 stays.
    EXPECT_EQ(Word(S, dv::swMaxAction), 768 * 1000 + 5);
    EXPECT_EQ(Word(S, dv::swMinAction), 888 * 1000 + 1);
    EXPECT_THAT(Infos, ElementsAre(QStringLiteral("Изменения сохранены")));
}

// Clicking, typing and turning the wheel anywhere on a tab of the temperature page keeps that tab:
// only coming in from the tree with the keyboard starts again on the first tab.
TEST_F(ManagerTest, SensorTabsStayWhileTheirControlsAreUsed) {
    auto& F = Found(2, 1);
    F.show();
    // Keyboard focus is only given out in an active window, and the tab reset tested here hangs on
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&F));
    F.SelectNode(TempLst.Items(1));
    for (int Tab : {1, 0}) {
        SCOPED_TRACE(Tab);
        F.SensView->setFocus();
        QTabBar* Bar = F.PageControl1->tabBar();
        QTest::mouseClick(Bar, Qt::LeftButton, {}, Bar->tabRect(Tab).center());
        ASSERT_EQ(F.PageControl1->currentIndex(), Tab);
        // The search goes to every depth, so editors inside spin boxes and combos are tried too.
        const QList<QWidget*> Controls =
            F.PageControl1->widget(Tab)->findChildren<QWidget*>(Qt::FindChildrenRecursively);
        int Used = 0;
        for (QWidget* W : Controls) {
            if (W->focusPolicy() == Qt::NoFocus || !W->isVisible() || !W->isEnabled())
                continue;
            ++Used;
            SCOPED_TRACE(W->metaObject()->className());
            // The left edge and the spin arrows at the right edge.
            QTest::mouseClick(W, Qt::LeftButton, {}, QPoint(4, W->height() / 2));
            QTest::mouseClick(W, Qt::LeftButton, {}, QPoint(W->width() - 4, 4));
            QWheelEvent Wheel(QPointF(4, 4), W->mapToGlobal(QPointF(4, 4)), {}, {0, 120},
                              Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(W, &Wheel);
            QApplication::processEvents();
            // An open popup would take the clicks meant for the next control.
            while (QWidget* Popup = QApplication::activePopupWidget()) // a combo's open list
                Popup->close();
            EXPECT_EQ(F.PageControl1->currentIndex(), Tab);
            EXPECT_EQ(F.OptionSensor->currentWidget(), F.TempPage);
        }
        // Guards against a loop that skipped everything and so proved nothing.
        EXPECT_GE(Used, 3);
    }
    // Ctrl+Tab moves between the tabs; Tab from the tree starts on the first one.
    F.SensView->setFocus();
    F.PageControl1->setCurrentIndex(1);
    QTest::keyClick(F.SensView, Qt::Key_Tab);
    EXPECT_EQ(F.PageControl1->currentIndex(), 0);
    EXPECT_TRUE(F.PageControl1->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(F.PageControl1->currentIndex(), 1);
}

TEST_F(ManagerTest, PickingANodeKeepsTheWindowsSize) {
    auto& F = Found(1, 1);
    EXPECT_FALSE(F.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(F.windowFlags() & Qt::CustomizeWindowHint); // only the buttons asked for
    F.show();
    QApplication::processEvents();
    const QSize Size = F.size();
    // The null at the end selects no item. It is cast because the braced list needs the same type
    // for each element.
    for (TSensorInfo* Item :
         {TempLst.Items(0), SwLst.Items(0), PortLst.Items(0), static_cast<TSensorInfo*>(nullptr)}) {
        F.SelectNode(Item);
        QApplication::processEvents();
        EXPECT_EQ(F.size(), Size);
    }
}

} // namespace
} // namespace vantrel::dialogs
