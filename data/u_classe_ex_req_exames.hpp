#pragma once
// Component exams of a laboratory request.

#include "data/u_Classe_Base.hpp"

namespace ondaria {

/// EX_REQ_EXAMES: the exams of each item of a laboratory request.
///
/// Variants of Get_SQL:
///   0, 9  every exam row (base)
///   1     empty set for inserting
///   2     one exam by :CD_UNIDADE, :NR_REQUI, :CD_ITEM, :CD_EXAME
///   5     results of a request, items ready or printed (:CD_UNIDADE, :NR_REQUI, :TODOS, :GRUPO,
///         :TODOS_GRUPOS)
///   8     as 5, released items only
class TEx_req_exames : public TClasse_Base {
public:
    static constexpr const char* Tabela = "EX_REQ_EXAMES";
    /// The SQL text of a variant; empty for a variant the class does not have.
    static std::string Get_SQL(int TipoSQL);
    static void SetFieldsProperties(TUniClientDataSet& CDS);
    static void SetFieldProperty(TUniClientDataSet& CDS, const std::string& strFieldName,
                                 const std::string& strLookupField);
    static void SetProviderFlags(TUniClientDataSet& sqlDS);
};

}  // namespace ondaria
