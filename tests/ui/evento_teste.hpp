#pragma once
// Page events as htmx posts them, for tests that drive forms without a server.

#include <string>

#include "http/servidor.hpp"
#include "http/sessoes.hpp"
#include "ui/pagina.hpp"

namespace ondaria::teste {

/// Posts an url-encoded event body to the page, as the browser does, and gives the answer.
inline Resposta envia_evento(ui::Pagina& pg, Sessao& sessao, const std::string& corpo) {
    Requisicao r;
    r.metodo = "POST";
    r.htmx = true;
    r.form = Parametros::de_urlencoded(corpo);
    r.sessao_ptr = &sessao;
    return pg.trata_evento(r);
}

}  // namespace ondaria::teste
