// The translation files against the code: lupdate is run over the sources
// into copies of resources/translations/*.ts, and every text it finds must
// have a translation there, with the same %1... placeholders.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <set>

#include "support/Fixtures.h"

namespace zarn {
namespace {

struct TMessage {
  QString Context, Source, Translation, Type;
};

std::vector<TMessage> ReadMessages(const QString& path) {
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
  std::vector<TMessage> messages;
  QXmlStreamReader xml(&file);
  QString context;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == u"name") {
      context = xml.readElementText();
    } else if (xml.name() == u"message") {
      TMessage message{context, {}, {}, {}};
      while (xml.readNextStartElement()) {
        if (xml.name() == u"source") {
          message.Source = xml.readElementText();
        } else if (xml.name() == u"translation") {
          message.Type = xml.attributes().value("type").toString();
          message.Translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        } else {
          xml.skipCurrentElement();
        }
      }
      messages.push_back(message);
    }
  }
  EXPECT_FALSE(xml.hasError()) << path.toStdString() << ": " << xml.errorString().toStdString();
  return messages;
}

std::set<QString> Placeholders(const QString& text) {
  static const QRegularExpression kPlaceholder("%\\d+");
  std::set<QString> found;
  for (const auto& match : kPlaceholder.globalMatch(text)) found.insert(match.captured());
  return found;
}

QString Quoted(const TMessage& m) { return "[" + m.Context + "] \"" + m.Source + "\""; }

TEST(TranslationFiles, EveryTextInTheCodeHasATranslationInEveryFile) {
  const QDir translations(ZARN_SOURCE_DIR "/resources/translations");
  const QStringList files = translations.entryList({"*.ts"}, QDir::Files, QDir::Name);
  ASSERT_EQ(files, (QStringList{"zarn_en.ts", "zarn_es.ts"}));

  test::TTempDir dir;
  QStringList copies;
  for (const QString& name : files) {
    const QString copy = QString::fromStdString(dir / name.toStdString());
    ASSERT_TRUE(QFile::copy(translations.filePath(name), copy));
    copies << copy;
  }
  QProcess lupdate;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("LUPDATE", ZARN_LUPDATE);
  lupdate.setProcessEnvironment(environment);
  lupdate.start(ZARN_SOURCE_DIR "/scripts/update-translations", copies);
  ASSERT_TRUE(lupdate.waitForFinished(60000));
  ASSERT_EQ(lupdate.exitCode(), 0) << lupdate.readAllStandardError().toStdString();

  QStringList missing, placeholders;
  for (int i = 0; i < files.size(); ++i) {
    for (const TMessage& m : ReadMessages(copies[i])) {
      if (m.Type == "vanished" || m.Type == "obsolete") continue;
      if (m.Type == "unfinished" || m.Translation.isEmpty())
        missing << files[i] + ": " + Quoted(m);
      else if (Placeholders(m.Source) != Placeholders(m.Translation))
        placeholders << files[i] + ": " + Quoted(m) + " -> \"" + m.Translation + "\"";
    }
  }
  EXPECT_TRUE(missing.isEmpty()) << "These texts have no translation. Run scripts/update-translations, then translate "
                                    "them in resources/translations/ (see README.md, \"Languages\"):\n  "
                                 << missing.join("\n  ").toStdString();
  EXPECT_TRUE(placeholders.isEmpty()) << "These translations do not keep the placeholders of their texts:\n  "
                                      << placeholders.join("\n  ").toStdString();
}

// The windows live in namespace zarn, so tr() would look its texts up under
// "zarn::Tfrm_Main" while the translation files hold them under the
// window's own name, as the window descriptions do.
TEST(TranslationFiles, TheProgramTranslatesUnderTheWindowsOwnNamesNotWithTr) {
  static const QRegularExpression kTr("(^|[^:\\w])tr\\(");
  QStringList found;
  const QDir app(ZARN_SOURCE_DIR "/app");
  for (const QString& name : app.entryList({"*.cpp", "*.h"}, QDir::Files, QDir::Name)) {
    QFile file(app.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    int line = 0;
    while (!file.atEnd()) {
      const QString text = QString::fromUtf8(file.readLine());
      ++line;
      if (kTr.match(text).hasMatch()) found << QStringLiteral("app/%1:%2: %3").arg(name).arg(line).arg(text.trimmed());
    }
  }
  EXPECT_TRUE(found.isEmpty()) << "Use QCoreApplication::translate(\"<window class>\", ...) instead of tr():\n  "
                               << found.join("\n  ").toStdString();
}

}  // namespace
}  // namespace zarn
