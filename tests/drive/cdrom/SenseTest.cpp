// The interpretation of sense data: the ASC texts, the box, EnError and
// REQUEST SENSE.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "drive/Mmc.h"
#include "drive/cdrom/FakeDrive.h"

namespace zarn {
namespace {

using namespace zarn::test;

constexpr uint8_t H = kDrive.Ha, T = kDrive.Target, L = kDrive.Lun;

// --- ShowSenseError ---

struct TAscCase {
  uint8_t Asc;
  const char* Text;
};

void PrintTo(const TAscCase& c, std::ostream* os) { *os << "ASC " << int(c.Asc); }

class AscTextTest : public ::testing::TestWithParam<TAscCase>, public TDriveTest {};

TEST_P(AscTextTest, ShowsTheTextInABoxThenFiresEnError) {
  std::vector<std::string> order;
  SetDriveMessageHook([&](const std::string& text, const std::string& caption, TDriveMessageIcon icon) {
    order.push_back("box");
    Boxes.push_back({text, caption, icon});
  });
  Cdrom->EnError = [&](uint8_t sk, uint8_t asc, uint8_t ascq, const std::string& error) {
    order.push_back("event");
    Senses.push_back({sk, asc, ascq, error});
  };
  Cdrom->ShowSenseError(4, GetParam().Asc, 0x99, "not shown");
  ASSERT_EQ(Boxes.size(), 1u);
  EXPECT_EQ(Boxes[0].Text, GetParam().Text);
  EXPECT_EQ(Boxes[0].Caption, "") << "no caption: the system's own";
  EXPECT_EQ(Boxes[0].Icon, TDriveMessageIcon::None);
  EXPECT_EQ(Senses, (std::vector<TSenseEvent>{{4, GetParam().Asc, 0x99, GetParam().Text}}));
  EXPECT_EQ(order, (std::vector<std::string>{"box", "event"}));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, AscTextTest,
    ::testing::Values(TAscCase{0x00, "No hay informacion adicional"}, TAscCase{0x01, "No hay señal de Indice/Sector"},
                      TAscCase{0x04, "Unidad no preparada, causa no reportada"},
                      TAscCase{0x0D, "Error detectado por un tercer un iniciador del dispositivo"},
                      TAscCase{0x10, "Error CRC o EDC"}, TAscCase{0x1A, "Error en tamaño de la lista de parametros"},
                      TAscCase{0x22, "Funcion ilegal (usar 20 00, 24 00, o 26 00)"},
                      TAscCase{0x24, "Campo ilegal en CDB"}, TAscCase{0x3A, "Medio no presente"},
                      TAscCase{0x3D, "Bits no validos en el mensaje de identificacion"},
                      TAscCase{0x50, "Error al escribir añadido"},
                      TAscCase{0x57, "Imposible recuperar Tabla de Contenidos (TOC)"},
                      TAscCase{0x6F, "Intercambio de la clave de proteccion ha fallado"},
                      TAscCase{0x71, "Excepcion de descompresion en ID del algoritmo largo"},
                      TAscCase{0x73, "Error en control del CD"},
                      // The nine codes without a text, and everything above 73h.
                      TAscCase{0x0E, ""}, TAscCase{0x0F, ""}, TAscCase{0x23, ""}, TAscCase{0x3C, ""},
                      TAscCase{0x4D, ""}, TAscCase{0x4F, ""}, TAscCase{0x56, ""}, TAscCase{0x5F, ""},
                      TAscCase{0x70, ""}, TAscCase{0x74, ""}, TAscCase{0x80, ""}, TAscCase{0xFF, ""}),
    [](const auto& info) {
      char name[8];
      std::snprintf(name, sizeof name, "Asc%02X", info.param.Asc);
      return std::string(name);
    });

TEST(AscMessageTest, HasTextForAllButNineCodesUpTo73h) {
  std::vector<int> empty;
  for (int asc = 0; asc <= 0x73; ++asc)
    if (std::string(AscMessage(uint8_t(asc))).empty()) empty.push_back(asc);
  EXPECT_EQ(empty, (std::vector<int>{0x0E, 0x0F, 0x23, 0x3C, 0x4D, 0x4F, 0x56, 0x5F, 0x70}));
}

// --- A failed member shows the sense that came with it ---

struct TMemberSenseCase {
  const char* Name;
  uint8_t Key, Asc, Ascq;
  const char* Text;
};

class MemberSenseTest : public ::testing::TestWithParam<TMemberSenseCase>, public TDriveTest {};

TEST_P(MemberSenseTest, ShowsTheAscTextAndPassesTheTripleToEnError) {
  const auto& c = GetParam();
  Cdrom->ErrorEnable = true;
  AnswerAll({CheckCondition(c.Key, c.Asc, c.Ascq)});
  EXPECT_FALSE(Cdrom->Seek10(H, T, L, 0));
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.Text}) << "the ASCQ is not shown";
  EXPECT_EQ(Senses, (std::vector<TSenseEvent>{{c.Key, c.Asc, c.Ascq, c.Text}}));
}

INSTANTIATE_TEST_SUITE_P(Senses, MemberSenseTest,
                         ::testing::Values(TMemberSenseCase{"NotReportedNotReady", 2, 0x04, 0x08,
                                                            "Unidad no preparada, causa no reportada"},
                                           TMemberSenseCase{"MediumNotPresent", 2, 0x3A, 0x01, "Medio no presente"},
                                           TMemberSenseCase{"AscAbove73h", 5, 0x80, 0x00, ""}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(SenseKeyMessageTest, NamesTheKeysItKnowsAndOneTextForTheRest) {
  EXPECT_STREQ(SenseKeyMessage(0), "Correcto");
  EXPECT_STREQ(SenseKeyMessage(2), "Unidad no preparada");
  EXPECT_STREQ(SenseKeyMessage(6), "La unidad ha sido resetada o ha cambiado de medio.");
  for (uint8_t key : {1, 3, 8, 9, 10, 12, 13, 15})
    EXPECT_STREQ(SenseKeyMessage(key), "Error desconocido al solicitar informacion a la unidad.") << int(key);
}

// --- RequestSence ---

struct TRequestSenseCase {
  const char* Name;
  TScsiResult Result;
  std::vector<uint8_t> Data;
  bool ErrorEnable;
  uint8_t Expected;
  std::optional<TSenseEvent> Shown;  // the EnError of the box, if one is shown
};

void PrintTo(const TRequestSenseCase& c, std::ostream* os) { *os << c.Name; }

class RequestSenceTest : public ::testing::TestWithParam<TRequestSenseCase>, public TDriveTest {};

TEST_P(RequestSenceTest, ReturnsTheKeyAndShowsTheAscText) {
  const auto& c = GetParam();
  Cdrom->ErrorEnable = c.ErrorEnable;
  int finished = 0;
  Cdrom->OnRequestSenceFinish = [&](TWin32ASPI&) { ++finished; };
  AnswerAll({c.Result, c.Data});
  EXPECT_EQ(Cdrom->RequestSence(H, T, L), c.Expected);
  EXPECT_EQ(finished, 1);
  if (c.Shown) {
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.Shown->Error});
    EXPECT_EQ(Senses, std::vector<TSenseEvent>{*c.Shown});
  } else {
    EXPECT_TRUE(Boxes.empty());
    EXPECT_TRUE(Senses.empty());
  }
}

std::vector<uint8_t> WithGarbageAt12(std::vector<uint8_t> sense) {
  sense[12] = sense[13] = 0xEE;
  return sense;
}

INSTANTIATE_TEST_SUITE_P(
    Responses, RequestSenceTest,
    ::testing::Values(
        TRequestSenseCase{"CurrentErrorShown", Good(), SenseBytes(6, 0x29, 0x00), true, 6,
                          TSenseEvent{6, 0x29, 0x00, "Ha ocurrido encendido, reinicio, o reinicio de bus"}},
        TRequestSenseCase{"CurrentErrorQuiet", Good(), SenseBytes(6, 0x29, 0x00), false, 6, std::nullopt},
        TRequestSenseCase{"DeferredError", Good(), SenseBytes(3, 0x11, 0x00, 0x71), false, 3, std::nullopt},
        TRequestSenseCase{"ValidBitSet", Good(), SenseBytes(5, 0x24, 0x00, 0xF0), false, 5, std::nullopt},
        TRequestSenseCase{"KeyBelowFlagBits", Good(), SenseBytes(0xE5, 0x21, 0x00), false, 5, std::nullopt},
        TRequestSenseCase{"ByteZeroIsZeroShown", Good(), SenseBytes(2, 0x3A, 0x00, 0x00), true, 2,
                          TSenseEvent{2, 0x3A, 0x00, "Medio no presente"}},
        TRequestSenseCase{"ByteZeroIsZeroQuiet", Good(), SenseBytes(2, 0x3A, 0x00, 0x00), false, 255, std::nullopt},
        TRequestSenseCase{"NoSenseShown", Good(), SenseBytes(0, 0x00, 0x00), true, 0,
                          TSenseEvent{0, 0x00, 0x00, "No hay informacion adicional"}},
        TRequestSenseCase{"ExecutionFailed", NotDelivered(), SenseBytes(2, 0x3A, 0x00), true, 255, std::nullopt},
        // Byte 7 says bytes 0-11 came back: ASC and ASCQ were not among them.
        TRequestSenseCase{"ShortAdditionalLength", Good(), WithGarbageAt12(SenseBytes(5, 0x24, 0x00, 0x70, 4)), true, 5,
                          TSenseEvent{5, 0x00, 0x00, "No hay informacion adicional"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- Rule S with the sense that came back ---

TEST(StatusRuleSenseTest, TestUnitReadyIsFalseWhileTheDriveIsNotReady) {
  TDriveTest drive;
  drive.AnswerAll({CheckCondition(2, 0x04, 0x01)});
  EXPECT_FALSE(drive.Cdrom->TestUnitReady(H, T, L));
  drive.AnswerAll({CheckCondition(0, 0x00, 0x00)});
  EXPECT_TRUE(drive.Cdrom->TestUnitReady(H, T, L));
  drive.AnswerAll({Good()});
  EXPECT_TRUE(drive.Cdrom->TestUnitReady(H, T, L));
  EXPECT_EQ(drive.Drive->Opcodes(),
            (std::vector<uint8_t>{mmc::kTestUnitReady, mmc::kTestUnitReady, mmc::kTestUnitReady}))
      << "no REQUEST SENSE";
}

TEST(StatusRuleSenseTest, AskedSenseIsWhatTheSenseReactionShows) {
  TDriveTest drive;
  drive.Cdrom->ErrorEnable = true;
  drive.AnswerWithSense({CheckConditionWithoutSense()}, {Good(), SenseBytes(3, 0x11, 0x00)});
  EXPECT_FALSE(drive.Cdrom->Write10(H, T, L, 0, 1, std::vector<uint8_t>(2352).data()));
  EXPECT_EQ(drive.Drive->Opcodes(), (std::vector<uint8_t>{mmc::kWrite10, mmc::kRequestSense}));
  // RequestSence's own box, then the member's.
  EXPECT_EQ(drive.BoxTexts(),
            (std::vector<std::string>{"Irrecuperable error de lectura", "Irrecuperable error de lectura"}));
  ASSERT_EQ(drive.Senses.size(), 2u);
  EXPECT_EQ(drive.Senses[1], (TSenseEvent{3, 0x11, 0x00, "Irrecuperable error de lectura"}));
}

// --- The abort reaction ---

TEST(AbortReactionTest, AFailedAbortEndsTheMemberWithItsOwnError) {
  TDriveTest drive;
  drive.Cdrom->ErrorEnable = true;
  drive.Drive->AbortSucceeds = false;
  drive.AnswerAll({CheckCondition(3, 0x11, 0)});
  std::vector<uint8_t> buffer(2048);
  EXPECT_THROW(drive.Cdrom->Read12(H, T, L, 0, 1, buffer.data()), EAspiError);
  EXPECT_EQ(drive.Drive->Aborts, std::vector<TDeviceAddress>{kDrive});
}

}  // namespace
}  // namespace zarn
