#pragma once
// A session over fresh test databases with one public-consultation form on its page, driven as
// the browser drives it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "http/sessoes.hpp"
#include "sessao/MainModule.hpp"
#include "tests/support/banco_teste.hpp"
#include "ui/pagina.hpp"

namespace ondaria::teste {

/// A value written into a form body (application/x-www-form-urlencoded).
inline std::string url(const std::string& v) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string r;
    for (const unsigned char c : v) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~') {
            r += static_cast<char>(c);
        } else {
            r += '%';
            r += kHex[c >> 4];
            r += kHex[c & 15];
        }
    }
    return r;
}

struct TelaConsulta {
    BancosTeste bancos;
    Sessoes sessoes{ConfigSessoes{std::chrono::minutes(30), ::testing::TempDir() + "/consulta-form"}};
    std::shared_ptr<Sessao> s = sessoes.cria();
    ui::Pagina& pg = s->instancia<ui::Pagina>();
    std::unique_ptr<fb::Attachment> db = bancos.abre_principal();
    /// Every answer the page was sent, in order (message boxes included).
    std::string enviado;

    TelaConsulta() {
        TuMM& mm = modulo_principal(*s);
        mm.CAM_BANCO = bancos.principal;
        mm.CAM_LOG = bancos.log;
        mm.CAM_FOTOS = bancos.fotos;
    }

    /// Shows a form as the page (or modally) and takes the page's first state.
    void mostra(ui::Formulario& f, bool modal = false) {
        pg.executa([&f, modal] {
            if (modal)
                f.ShowModal();
            else
                f.ShowPagina();
        });
        enviado += pg.documento();
    }

    std::string evento(const std::string& corpo) {
        Requisicao r;
        r.metodo = "POST";
        r.htmx = true;
        r.form = Parametros::de_urlencoded(corpo);
        r.sessao_ptr = s.get();
        std::string html = pg.trata_evento(r).corpo;
        enviado += html;
        return html;
    }

    /// True when a message box with this text was sent since the last call (and forgets it).
    bool mostrou(const std::string& texto) {
        const bool achou = enviado.find(texto) != std::string::npos;
        enviado.clear();
        return achou;
    }
};

}  // namespace ondaria::teste
