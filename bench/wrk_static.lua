-- Static files under load: every page of every session loads the same style sheets and scripts,
-- so this is the server's hottest path. The files are served from memory; this measures the
-- HTTP layer, the security headers and the ETag lookup, not the disk.
--
--   ./build/ondaria serve &
--   wrk -t2 -c100 -d20s -s bench/wrk_static.lua http://127.0.0.1:8077/files/css/marvento.css
--
-- ONDARIA_WRK_REVALIDA=1 sends If-None-Match with the file's ETag, as a browser does for a
-- file it already holds (the answer is then 304 without a body).

local etag = nil
local revalida = os.getenv("ONDARIA_WRK_REVALIDA") == "1"

request = function()
   if revalida and etag then
      return wrk.format("GET", nil, { ["If-None-Match"] = etag })
   end
   return wrk.format("GET")
end

response = function(status, headers, body)
   if status ~= 200 and status ~= 304 then
      error("resposta inesperada: " .. status)
   end
   if not etag then
      etag = headers["ETag"] or headers["etag"]
   end
end

done = function(summary, latency, requests)
   local segundos = summary.duration / 1e6
   io.write(string.format("requisições/s: %.0f\n", summary.requests / segundos))
   io.write(string.format("latência p50: %.2f ms  p99: %.2f ms\n",
                          latency:percentile(50) / 1000, latency:percentile(99) / 1000))
   local falhas = summary.errors.connect + summary.errors.read + summary.errors.write
                  + summary.errors.status + summary.errors.timeout
   io.write(string.format("erros: %d\n", falhas))
end
