/*
 * Log database (SYSTEM.DAT): the change log of every row Velto's programs
 * write.
 *
 * Firebird 3, SQL dialect 3. The program creates the database and then runs
 * this script statement by statement. Ondaria inserts only USUARIO, ACAO,
 * TABELA and LOG. The id and the moment are filled here, because the other
 * programs that read the log sort and page by them.
 */

CREATE GENERATOR GEN_LOG_ID;

CREATE TABLE LOG (
    ID        INTEGER NOT NULL,
    DATA_HORA TIMESTAMP DEFAULT CURRENT_TIMESTAMP NOT NULL,
    /* Login of the user, at most its first 30 characters. */
    USUARIO   VARCHAR(30),
    /* INCLUIU, ALTEROU, EXCLUIU or EXECUTOU. */
    ACAO      VARCHAR(10),
    /* Name of the table written, upper case. */
    TABELA    VARCHAR(50),
    /* Key line and changed columns, several lines. */
    LOG       BLOB SUB_TYPE 1 SEGMENT SIZE 80,
    CONSTRAINT PK_LOG PRIMARY KEY (ID)
);

CREATE INDEX IDX_LOG_TABELA ON LOG (TABELA);
CREATE DESCENDING INDEX IDX_LOG_DATA_HORA ON LOG (DATA_HORA);

SET TERM ^ ;

CREATE TRIGGER LOG_BI FOR LOG
ACTIVE BEFORE INSERT POSITION 0
AS
BEGIN
  IF (NEW.ID IS NULL OR NEW.ID = 0) THEN
    NEW.ID = GEN_ID(GEN_LOG_ID, 1);
  IF (NEW.DATA_HORA IS NULL) THEN
    NEW.DATA_HORA = CURRENT_TIMESTAMP;
END^

SET TERM ; ^
