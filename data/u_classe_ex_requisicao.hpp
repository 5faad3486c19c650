#pragma once
// Laboratory exam requests.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// EX_REQUISICAO: laboratory exam requests (unit + request number).
///
/// Variants of Get_SQL:
///   0, 9  requests with patient, unit and doctor names (base)
///   1     empty set for inserting
///   2     one request by :CD_UNIDADE and :NR_REQUI
///   4     report header of a request (:CD_UNIDADE, :NR_REQUI)
///   5     a citizen's requests and exams, newest first (:NMATRICULA)
///   22    web-key check by birth date (:NR_REQUI, :VALOR)
///   23    web-key check by health card (:NR_REQUI, :VALOR)
class TEx_requisicao : public TClasse_Base {
public:
    static constexpr const char* Tabela = "EX_REQUISICAO";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
