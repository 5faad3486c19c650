-- The identification "Confirmar" event under load: each request runs the card-number and the
-- birth-date look-ups and answers with the hint and the message box. The sessions are opened
-- beforehand (bench/web.sh); ONDARIA_WRK_COOKIES holds "cookie,key" pairs (the browser's cookie
-- and the page's session key) separated by ";" and each request takes the next one, so the
-- sessions share the load as citizens would. Behind nginx (bench/proxy.sh) a third element names
-- the session's node: "cookie,key,n1".

local cookies = {}
for c, k, n in string.gmatch(os.getenv("ONDARIA_WRK_COOKIES") or "", "([^;,]+),([^;,]+),?([^;]*)") do
   table.insert(cookies, {c, k, n})
end
local i = 0
-- Each wrk thread takes its own half of the sessions, so that two threads never send to one
-- session at the same moment.
local threads = 0
setup = function(thread)
   thread:set("fatia", threads)
   threads = threads + 1
end
local fatia, nfatias = 0, 2
init = function(args)
   fatia = tonumber(wrk.thread:get("fatia")) or 0
end
local corpo = "_f=frmServico_Identificacao&_c=btnConfirmar&_e=click" ..
   "&edCNS=898001012345671&edNascimento=12%2F04%2F1985&edConferir="

request = function()
   i = i + 1
   local c = cookies[((i * nfatias + fatia) % #cookies) + 1]
   return wrk.format("POST", "/ev", {
      ["Cookie"] = (c[3] ~= "" and ("ondaria_no=" .. c[3] .. "; ") or "") .. "ondaria_sessao=" .. c[1],
      ["X-Ondaria-Sessao"] = c[2],
      ["HX-Request"] = "true",
      ["Content-Type"] = "application/x-www-form-urlencoded",
   }, corpo)
end

done = function(summary, latency, requests)
   io.write(string.format("erros: conexao %d, leitura %d, escrita %d, status %d, tempo %d\n",
      summary.errors.connect, summary.errors.read, summary.errors.write, summary.errors.status,
      summary.errors.timeout))
end
