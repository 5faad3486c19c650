/*
 * Formats log events into single lines and hands each to a replaceable output function. Events are
 * filtered by a process-wide level kept in an atomic, so any thread reads it without a lock.
 * escreve takes the session tag from contexto, so lines written during a request carry it, and
 * rotulo_sessao derives such tags from session ids.
 */
#include "base/registro.hpp"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "base/contexto.hpp"

namespace ondaria::registro {

namespace {

std::atomic<int> g_nivel{static_cast<int>(Nivel::Info)};

void saida_padrao(std::string_view linha) {
    // One write per line, so that lines of different threads never interleave.
    std::fwrite(linha.data(), 1, linha.size(), stderr);
}

std::atomic<Saida> g_saida{&saida_padrao};

// Indexed by the Nivel value, so the order must follow the enum's values 0 to 3.
constexpr std::string_view kNomes[] = {"DEPURACAO", "INFO", "AVISO", "ERRO"};

}  // namespace

void define_nivel(Nivel n) {
    g_nivel = static_cast<int>(n);
}

Nivel nivel() {
    return static_cast<Nivel>(g_nivel.load(std::memory_order_relaxed));
}

bool nivel_de_texto(std::string_view t, Nivel& n) {
    struct Par {
        std::string_view nome;
        Nivel nivel;
    };
    static constexpr Par kPares[] = {
        {"depuracao", Nivel::Depuracao}, {"debug", Nivel::Depuracao}, {"info", Nivel::Info}, {"aviso", Nivel::Aviso},
        {"warn", Nivel::Aviso},          {"erro", Nivel::Erro},       {"error", Nivel::Erro}};
    for (const auto& p : kPares) {
        if (t.size() != p.nome.size()) continue;
        bool igual = true;
        // Only ASCII A to Z are folded to lower case and the table names are all lower case, so
        // "INFO" and "Info" both match; on no match n is left untouched.
        for (size_t i = 0; i < t.size() && igual; ++i)
            igual = (t[i] >= 'A' && t[i] <= 'Z' ? static_cast<char>(t[i] + 32) : t[i]) == p.nome[i];
        if (igual) {
            n = p.nivel;
            return true;
        }
    }
    return false;
}

void define_saida(Saida s) {
    // A null output falls back to the standard error writer, so escreve never calls through a null
    // pointer.
    g_saida = s ? s : &saida_padrao;
}

void escreve(Nivel n, std::string_view texto) {
    if (static_cast<int>(n) < g_nivel.load(std::memory_order_relaxed)) return;
    const auto agora = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(agora);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(agora.time_since_epoch()).count() % 1000;
    std::tm tm{};
    // The time is UTC, and its milliseconds come from the same instant, so 42 ms past the second
    // is written as ".042Z".
    gmtime_r(&t, &tm);
    char hora[64];
    std::snprintf(hora, sizeof hora, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(ms));
    std::string linha;
    linha.reserve(texto.size() + 64);
    linha += hora;
    linha += ' ';
    linha += kNomes[static_cast<int>(n)];
    if (const std::string& rotulo = contexto::rotulo_sessao(); !rotulo.empty()) {
        linha += " sessao=";
        linha += rotulo;
    }
    linha += ' ';
    // Carriage returns and newlines become two-character escapes, and other control bytes except
    // tab become '?', so a text can never start a second log line.
    for (const char c : texto) {
        if (c == '\n')
            linha += "\\n";
        else if (c == '\r')
            linha += "\\r";
        else if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
            linha += '?';
        else
            linha += c;
    }
    linha += '\n';
    g_saida.load()(linha);
}

std::string rotulo_sessao(std::string_view id) {
    // FNV-1a over the id, then mixed (splitmix64's finaliser) so that close ids give unrelated
    // tags; 32 of the 64 bits are shown.
    uint64_t h = 1469598103934665603ull;
    for (const char c : id) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9ull;
    h ^= h >> 27;
    h *= 0x94d049bb133111ebull;
    h ^= h >> 31;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string r(8, '0');
    // Takes the top 32 bits, most significant nibble first: a shift of 60 for the first digit down
    // to 32 for the eighth.
    for (int i = 0; i < 8; ++i) r[static_cast<size_t>(i)] = kHex[(h >> (60 - 4 * i)) & 15];
    return r;
}

}  // namespace ondaria::registro
