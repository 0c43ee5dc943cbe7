// A message context over the compiler texts the tests need (German) and compiler messages
// whose sink records every message as "type file:kind line:column text".
#pragma once

#include "veltlibrary.h"

#include <QStringList>

#include <functional>

// Collects what the compiler messages report, so that a test can compare it as plain strings. The
// constructor first sets up the message context, with its texts from lookup, and then the compiler
// messages on top of it. Both sinks are static functions that find the fixture through the shared
// pointer s_current, so two fixtures must not be alive at the same time. Messages end up in
// reported, raw recognition errors in recognized, both in the order of the calls.
class VeltMessageFixture
{
public:
    VeltMessageFixture()
    {
        // Set before the two calls below, so that a sink called during set-up would already find
        // the fixture.
        s_current = this;
        initMessages(&messages, 1, out, nullptr, lookup);
        createCompilerMessages(&compilerMessages, &messages, sink, recognitionSink);
    }
    ~VeltMessageFixture()
    {
        // Members are destroyed after this body, so messages and out still exist during the
        // release; s_current is cleared only afterwards, for the same reason.
        compilerMessages->release(compilerMessages);
        s_current = nullptr;
    }
    // A copy would hold the same compilerMessages and release it a second time.
    VeltMessageFixture(const VeltMessageFixture &) = delete;
    VeltMessageFixture &operator=(const VeltMessageFixture &) = delete;

    MessageContext messages {};
    // A member and not a local array, because the message context is handed its address and
    // outlives the constructor.
    char out[VELT_OUT_SIZE] = "";
    CompilerMessages *compilerMessages = nullptr;
    QStringList reported;
    QStringList recognized;  // "file offset" of every raw recognition error
    // Returned by sink for every message; a test changes it to give the caller an answer other
    // than 0.
    int sinkAnswer = 0;
    // Called at every raw recognition error of the tree compiler (one that names a node).
    std::function<void()> compilerErrorRecognized;

private:
    // Fills the caller's array, which must hold VELT_TEXT_COUNT entries, with the text for each
    // message number and reports success with 0.
    static int lookup(void *, const char **texts, unsigned, char *)
    {
        // Built at the first call and kept. The texts are string literals, so the pointers put
        // into the caller's array stay valid. Numbers 15 and 20 share one text, so reported cannot
        // tell these two apart.
        static const QList<QPair<int, const char *>> known = {
            { 7, "unbekannt" }, { 8, "Syntax-Fehler" }, { 9, "Unbekannte Compiler-Ausnahme:" }, { 10, "Semikolon" },
            { 11, "Fehlendes Symbol" }, { 13, "Dateiende" }, { 14, "Nummer" },
            { 15, "Unerwartetes Symbol, erwartet:" }, { 18, "Syntax-Fehler, erwartetes Symbol:" },
            { 20, "Unerwartetes Symbol, erwartet:" }, { 21, "Fehlermeldung zu lang:" },
            { 22, "Symbol-Sequenz unvollständig" }, { 23, "Verletzte Vorbedingung bei Symbol" },
            { 25, "Kommentar innerhalb eines Doxygen-Kommentar geöffnet." }, { 44, "Kein Speicher mehr verfügbar." },
            { 45, "Fehler beim Öffnen der Abfrage/des Include" }, { 46, "Fehler beim Lesen der Abfrage/des Include" },
            { 68, "Syntax-Fehler: Der Rumpf main ist nicht definiert." },
            { 69, "Syntax-Fehler: Abfragen müssen mit dem Rumpf header beginnen." },
            { 70, "Ein Rumpf mit diesem Namen ist bereits definiert:" },
            { 72, "Syntax-Fehler, reserviertes Wort benutzt oder Semikolon vergessen" },
            { 75, "Syntax-Fehler: Es fehlt ein Semikolon." },
            { 76, "Syntax-Fehler: Es fehlt ein Semikolon vor dem Zeilenkommentar oder falsche Konkatenation: statt /// jetzt /- benutzen." },
            { 77, "Syntax-Fehler: Es fehlt ein Semikolon vor dem Zeilenkommentar oder falsche Konkatenation: statt //& jetzt /& benutzen." },
            { 78, "Syntax-Fehler: Es fehlt ein Semikolon vor dem Zeilenkommentar oder falsche Konkatenation: statt // jetzt /+ benutzen." },
            { 79, "Syntax-Fehler: Alle Methoden außer header müssen mit return enden." },
            { 80, "Syntax-Fehler: Der Kommentar wird nicht geschlossen, Ende bei:" },
            { 81, "Syntax-Fehler: Rümpfe müssen mit ggf. leerer Variablenliste, z. B. Rumpf(), definiert werden:" },
            { 82, "runde Klammer auf" }, { 83, "runde Klammer zu" }, { 84, "eckige Klammer auf" },
            { 85, "eckige Klammer zu" }, { 86, "geschweifte Klammer auf" }, { 87, "geschweifte Klammer zu" },
            { 88, "Komma" }, { 89, "Überflüssige geschweifte Klammer zu." }, { 90, "Zeile" },
            { 93, "Dateifehler vom Compiler-Framework:" }, { 94, "Fehler vom Compiler-Framework, doppelter Hash-Wert:" },
            { 112, "Der Bezeichner ist zu lang, max:" },
            { 123, "Ein Ausdruck ist hier ungültig, der Compiler erwartet eine Zuweisung oder einen Aufruf." },
            { 124, "Unzulässiges break: Es fehlt die umgebende for- oder while-Schleife." },
            { 128, "Syntax-Fehler, erwartetes / tatsächliches Symbol:" },
            { 134, "Fehler beim Übersetzen eines Syntax-Teilbaumes:" }, { 135, "Fehler beim Übersetzen einer Datei:" },
            { 159, "Rekursives Include:" },
            { 162, "Namen, die mit ZW beginnen, sind für das System reserviert:" }, { 169, "ddname darf nur einmal am Anfang stehen." },
            { 171, "Die Datei ist zu lang, Ist/Max/Pfad:" }, { 174, "Fehler beim Schreiben der Include-Liste" },
            { 176, "Syntax-Fehler: Zu tief verschachtelt, der Rest der Datei wird nicht mehr gelesen." } };
        // Numbers without an entry, such as 12, get an empty text instead of an unset pointer.
        for (int i = 0; i < VELT_TEXT_COUNT; ++i)
            texts[i] = "";
        // The number is used directly as index without a check, so a new entry must stay below
        // VELT_TEXT_COUNT.
        for (const auto &text : known)
            texts[text.first] = text.second;
        return 0;
    }
    static int sink(CompilerMessages *, const char *text, const char *fileName, char kindLetter, int line, int column,
                    char typeLetter)
    {
        s_current->reported << QStringLiteral("%1 %2:%3 %4:%5 %6")
                                   .arg(QChar(typeLetter))
                                   .arg(QString::fromUtf8(fileName))
                                   .arg(QChar(kindLetter))
                                   .arg(line)
                                   .arg(column)
                                   .arg(QString::fromUtf8(text));
        return s_current->sinkAnswer;
    }
    static int recognitionSink(CompilerMessages *, const char *fileName, const void *, long offset,
                               pANTLR3_COMMON_TOKEN, pANTLR3_BASE_TREE node, pANTLR3_EXCEPTION)
    {
        s_current->recognized << QStringLiteral("%1 %2").arg(QString::fromUtf8(fileName)).arg(offset);
        // The entry is already in recognized when the function runs. An unset function is skipped,
        // as calling an empty std::function throws.
        if (node != nullptr && s_current->compilerErrorRecognized)
            s_current->compilerErrorRecognized();
        return 0;
    }

    // Inline, so that the header can define it and still be included by several sources.
    static inline VeltMessageFixture *s_current = nullptr;
};
