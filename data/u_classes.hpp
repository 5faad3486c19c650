/*
 * Includes every entity header of the citizen module and provides classes_do_modulo. That function
 * hands out one shared, fixed-size list of the descriptors returned by classe<T>(), for code that
 * has to visit each entity class.
 */
#pragma once
// Every entity class of the citizen module, and the list of them for code that walks them all.

#include <array>

#include "data/u_classe_agenda.hpp"
#include "data/u_classe_agenda_vagas.hpp"
#include "data/u_classe_anexos.hpp"
#include "data/u_classe_atestado_pdf.hpp"
#include "data/u_classe_ausencia_prof.hpp"
#include "data/u_classe_cadest.hpp"
#include "data/u_classe_cadsocial.hpp"
#include "data/u_classe_caduni.hpp"
#include "data/u_classe_dadosmunicipios.hpp"
#include "data/u_classe_documento_anexo.hpp"
#include "data/u_classe_enca_historico.hpp"
#include "data/u_classe_enca_proced.hpp"
#include "data/u_classe_encaminhamento.hpp"
#include "data/u_classe_encaminhamento_pdf.hpp"
#include "data/u_classe_estoque.hpp"
#include "data/u_classe_ex_req_exames.hpp"
#include "data/u_classe_ex_requisicao.hpp"
#include "data/u_classe_ex_val_normais.hpp"
#include "data/u_classe_feriado.hpp"
#include "data/u_classe_fichaatendimento.hpp"
#include "data/u_classe_fichaatendimento_pdf.hpp"
#include "data/u_classe_permissao.hpp"
#include "data/u_classe_pk.hpp"
#include "data/u_classe_rdbdatabase.hpp"
#include "data/u_classe_receita_pdf.hpp"
#include "data/u_classe_relatorio.hpp"
#include "data/u_classe_tipoenca_layout.hpp"
#include "data/u_classe_usuarios.hpp"
#include "data/u_classe_vacina.hpp"

namespace ondaria {

/// The entity classes used by the citizen module, in catalogue order.
inline const std::array<const ClasseEntidade*, 29>& classes_do_modulo() {
    // A function-local static, built once on the first call, which is thread-safe since C++11.
    // Taking & of classe<T>() compiles only because it yields an lvalue. The size 29 matches the
    // 29 entries: one entry too few would leave a trailing null pointer, and one too many would
    // not compile. Adding a class therefore means changing the count here and in the return type.
    static const std::array<const ClasseEntidade*, 29> lista{
        &classe<TCaduni>(),
        &classe<TUsuarios>(),
        &classe<TPermissao>(),
        &classe<TDadosMunicipios>(),
        &classe<TEx_requisicao>(),
        &classe<TDocumento_anexo>(),
        &classe<TAnexos>(),
        &classe<TEx_req_exames>(),
        &classe<TEx_val_normais>(),
        &classe<TCadest>(),
        &classe<TCadsocial>(),
        &classe<TAgenda_vagas>(),
        &classe<TAgenda>(),
        &classe<TFichaatendimento>(),
        &classe<TFeriado>(),
        &classe<TAusencia_prof>(),
        &classe<TEncaminhamento>(),
        &classe<TEnca_proced>(),
        &classe<TEnca_historico>(),
        &classe<TTipoenca_layout>(),
        &classe<TEncaminhamento_pdf>(),
        &classe<TRelatorio>(),
        &classe<TEstoque>(),
        &classe<TVacina>(),
        &classe<TFichaatendimento_pdf>(),
        &classe<TAtestado_pdf>(),
        &classe<TReceita_pdf>(),
        &classe<TPk>(),
        &classe<TRdbdatabase>(),
    };
    // Returns the static itself by reference, so every caller sees the same array and no copy is
    // made.
    return lista;
}

}  // namespace ondaria
