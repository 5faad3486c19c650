#pragma once
// Identification of a citizen: the health card number (CNS), the date of birth and a
// confirmation datum of the register (the CPF or, without one, the cell phone), of which only a
// partial hint is shown.

#include <string>

#include "ui/ui.hpp"

namespace ondaria {

class TfrmServico_Identificacao : public ui::Formulario {
public:
    explicit TfrmServico_Identificacao(Sessao& sessao);

    ui::Painel pnDados{this, "pnDados"};
    ui::Imagem imgUsuario{&pnDados, "imgUsuario", "files/imgs/marvento/usuario.svg"};
    ui::Edit edCNS{&pnDados, "edCNS", "Informe o seu CNS (Cartão SUS)*"};
    ui::DataEdit edNascimento{&pnDados, "edNascimento", "Informe o seu Nascimento"};
    ui::Rotulo lblComplete{&pnDados, "lblComplete"};
    ui::Rotulo lblDica{&pnDados, "lblDica"};
    ui::Edit edConferir{&pnDados, "edConferir"};
    ui::Painel pnBotoes{this, "pnBotoes"};
    ui::Botao btnConfirmar{&pnBotoes, "btnConfirmar", "Confirmar"};
    ui::Botao btnSair{&pnBotoes, "btnSair", "Sair sem se Identificar"};

    void UniFormShow();
    void btnConfirmarClick();
    void btnSairClick();

    /// The partial hint of a stored CPF ("12#.###.###-01") and of a cell phone ("(18)99###-###7").
    static std::string DicaCPF(const std::string& cpf);
    static std::string DicaCelular(const std::string& celular);

private:
    bool PassoCNS();
    bool PassoNascimento();
    bool PassoConfirmacao();
    void Sucesso();
    /// Back to the opened state: every field empty, the confirmation controls hidden.
    void Limpa();
    void EscondeConfirmacao();
    /// Runs the look-up on the register; true when a row came back (the dataset stays open).
    bool Consulta(bool com_nascimento);

    // Never shown: the expected confirmation value and the register number that matched.
    std::string m_esperado;
    std::string m_matricula;
    // The register number whose hint the confirmation field answers (empty: no hint shown).
    std::string m_dica_de;
};

}  // namespace ondaria
